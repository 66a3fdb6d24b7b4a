/*
 * The CLI messages between a daemon's CLI server and the front end, on a Unix stream
 * socket.  Every message is an 8-byte header (kind, sender's pid) and the payload of its
 * kind; integers travel in host byte order.
 *
 * Transfer errors are raised as a plain int: the errno of a failed read or write, 9 at
 * the end of the stream, 22 for a kind outside 0 to 7 or a malformed word block, 90
 * (EMSGSIZE) for a length beyond what the message may hold.  CliException is raised only
 * by the Set operations of messages that own their text.
 */
#ifndef QUOR_UTIL_CLI_IPC_H
#define QUOR_UTIL_CLI_IPC_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace Quor {

enum CliMsgType : int32_t {
    CliMsgOutput = 0,
    CliMsgCommand = 1,
    CliMsgCommandEnd = 2,
    CliMsgSetContext = 3,
    CliMsgGetCategoryInfo = 4,
    CliMsgCategoryInfo = 5,
    CliMsgCategoryInfoEnd = 6,
    CliMsgBreakRequest = 7,
};

/* Largest lengths a peer may announce; a longer one closes the connection, except a
 * command's word block up to CLI_MAX_SKIPPED_COMMAND_LEN, which is read and dropped: the
 * command arrives without words and TooLong() tells its length. */
enum : uint32_t {
    CLI_MAX_OUTPUT_LEN = 1u << 20,           /* one output text */
    CLI_MAX_COMMAND_LEN = 1u << 16,          /* one command's word block */
    CLI_MAX_SKIPPED_COMMAND_LEN = 16u << 20, /* a longer block that is dropped, not run */
    CLI_MAX_DIRECTORY_LEN = 4096,            /* directory text with its terminator */
    CLI_MAX_NAME_LEN = 256,                  /* category word with its terminator */
};

class CliException {
  public:
    CliException(const char* text, int err) : m_Text(text), m_Errno(err) {}
    const char* m_Text;
    int32_t m_Errno;
};

class CliMessage {
  public:
    explicit CliMessage(CliMsgType type) : m_Type(type), m_Pid(0) {}
    virtual ~CliMessage() = default;
    virtual void Send(int sock) = 0;
    virtual void Recv(int sock) = 0;

    CliMsgType MsgType() const { return m_Type; }
    int32_t Pid() const { return m_Pid; }

    static void SendMessage(int sock, CliMessage* msg);
    /* The bytes SendMessage would send, appended to out (for a sender that must not
     * wait on its peer). */
    static void Encode(CliMessage* msg, std::string* out);
    static CliMessage* RecvMessage(int sock);

  protected:
    CliMsgType m_Type;
    int32_t m_Pid;
};

void CliSend(int sock, const void* bytes, size_t count);
void CliRecv(int sock, void* buffer, size_t count);
/* Reads a 4-byte length and that many bytes; a length above max raises 90.  The text
 * gets one NUL beyond its length so it can never be read past its end. */
char* CliRecvString(int sock, uint32_t* len, bool* owned, uint32_t max = CLI_MAX_OUTPUT_LEN);
void ReleaseString(char*& text, bool& owned);

class CliOutput : public CliMessage {
  public:
    CliOutput() : CliMessage(CliMsgOutput), m_Len(0), m_Text(nullptr), m_Owned(false) {}
    ~CliOutput() override { Cleanup(); }
    void Send(int sock) override;
    void Recv(int sock) override;
    void Set(const char* text);
    void Copy(const char* bytes, size_t count);
    /* Adds the text of next (both made by Copy) when the whole stays within max bytes;
     * false, and nothing changed, otherwise. */
    bool Append(const CliOutput& next, size_t max);
    void Cleanup();
    const char* Text() const { return m_Text; }
    uint32_t Len() const { return m_Len; }

  private:
    uint32_t m_Len;
    char* m_Text;
    bool m_Owned;
    uint32_t m_Cap = 0; /* bytes allocated for an owned text (0: exactly m_Len + 1) */
};

class CliCommand : public CliMessage {
  public:
    CliCommand()
        : CliMessage(CliMsgCommand),
          m_Argc(0),
          m_Argv(nullptr),
          m_ArgvOwned(false),
          m_StringsOwned(false) {}
    ~CliCommand() override { Cleanup(); }
    void Send(int sock) override;
    void Recv(int sock) override;
    /* The words must lie back to back in one block, each with its terminator. */
    void Set(int argc, char** argv);
    void Cleanup();
    int32_t Argc() const { return m_Argc; }
    char** Argv() const { return m_Argv; }
    /* The length of a word block that was too long to run (0 for a command that came
     * whole). */
    uint32_t TooLong() const { return m_TooLong; }

  private:
    uint32_t m_TooLong = 0;
    int32_t m_Argc;
    char** m_Argv;
    bool m_ArgvOwned;
    bool m_StringsOwned;
};

class CliCommandEnd : public CliMessage {
  public:
    CliCommandEnd() : CliMessage(CliMsgCommandEnd), m_Status(-131071) {}
    explicit CliCommandEnd(int32_t status) : CliMessage(CliMsgCommandEnd), m_Status(status) {}
    void Send(int sock) override;
    void Recv(int sock) override;
    int32_t Status() const { return m_Status; }
    void SetStatus(int32_t status) { m_Status = status; }

  private:
    int32_t m_Status;
};

class CliSetContext : public CliMessage {
  public:
    CliSetContext()
        : CliMessage(CliMsgSetContext),
          m_Rows(25),
          m_Columns(80),
          m_Radix(10),
          m_Style(1),
          m_Auth(1),
          m_Directory(nullptr),
          m_DirectoryLen(0),
          m_Owned(false) {}
    ~CliSetContext() override { Cleanup(); }
    void Send(int sock) override;
    void Recv(int sock) override;
    void Set(const char* directory);
    void Cleanup();
    const char* Directory() const { return m_Directory; }
    uint32_t DirectoryLen() const { return m_DirectoryLen; }

    int32_t m_Rows;
    int32_t m_Columns;
    int32_t m_Radix;
    int32_t m_Style;
    uint32_t m_Auth;

  private:
    char* m_Directory;
    uint32_t m_DirectoryLen;
    bool m_Owned;
};

class CliGetCategoryInfo : public CliMessage {
  public:
    CliGetCategoryInfo() : CliMessage(CliMsgGetCategoryInfo) {}
    void Send(int) override {}
    void Recv(int) override {}
};

class CliCategoryInfo : public CliMessage {
  public:
    CliCategoryInfo()
        : CliMessage(CliMsgCategoryInfo),
          m_SockFd(-1),
          m_HasMany(false),
          m_IsAlias(false),
          m_Name(nullptr),
          m_NameLen(0),
          m_Owned(false) {}
    ~CliCategoryInfo() override { Cleanup(); }
    void Send(int sock) override;
    void Recv(int sock) override;
    void Set(bool has_many, bool is_alias, const char* name);
    void Cleanup();
    int CmdSockFd() const { return m_SockFd; }
    bool HasMany() const { return m_HasMany; }
    bool IsAlias() const { return m_IsAlias; }
    const char* Name() const { return m_Name; }
    uint32_t NameLen() const { return m_NameLen; }

  private:
    int m_SockFd;
    bool m_HasMany;
    bool m_IsAlias;
    char* m_Name;
    uint32_t m_NameLen;
    bool m_Owned;
};

class CliCategoryInfoEnd : public CliMessage {
  public:
    CliCategoryInfoEnd() : CliMessage(CliMsgCategoryInfoEnd) {}
    void Send(int) override {}
    void Recv(int) override {}
};

class CliBreakRequest : public CliMessage {
  public:
    CliBreakRequest() : CliMessage(CliMsgBreakRequest) {}
    void Send(int) override {}
    void Recv(int) override {}
};

}  // namespace Quor

#endif
