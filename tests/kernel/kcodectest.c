/* A kernel module for the tests of knmsmsg's codec exports: it writes a VLAN message
 * (header and one class-24 record) with the codec knmsmsg exports, reads it back and
 * shows both in /proc/quor/kcodectest.  A hex message written to the same file is read
 * in the kernel and shown as well. */
#include <asm/page.h>
#include <asm/uaccess.h>
#include <linux/errno.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/proc_fs.h>
#include <linux/string.h>

#include "nms/nms_mib.h"
#include "nms/nms_texts.h"
#include "util/quor_proc.h"

static _nms_buffer_t sent;
static char report[PAGE_SIZE / 2];
static char decoded[PAGE_SIZE / 2];
static _nms_buffer_t received; /* the texts of the last decoded record point here */

static int put_hex(char* out, size_t room, const _nms_buffer_t* buf) {
    uint32_t i;
    int n = 0;
    for (i = 0; i < buf->m_Size && (size_t)n + 3 <= room; i++)
        n += sprintf(out + n, "%02x", buf->m_Data[i]);
    return n;
}

/* One line for the header and one for the VLAN record read from buf. */
static int describe(char* out, size_t room, _nms_buffer_t* buf) {
    _nms_message_header_t hdr;
    _mib_vlan_t rec;
    memset(&hdr, 0, sizeof hdr);
    memset(&rec, 0, sizeof rec);
    nms_msg_hdr_read(buf, &hdr);
    vlan_read_from_msg(buf, &rec);
    return snprintf(out, room,
                    "header op %d status %d class %d records %u version %u size %u\n"
                    "vlan mask 0x%x name %s tag %u ip 0x%08x netmask 0x%08x override %d "
                    "version %u\n",
                    (int)hdr.m_OperationType, (int)hdr.m_OpStatus, (int)hdr.m_Id.m_ClassType,
                    hdr.m_NumOfRecords, hdr.m_Version, hdr.m_HeaderSize, (unsigned)rec.m_FieldMask,
                    rec.m_Name ? rec.m_Name : "(null)", rec.m_Tag, rec.m_IpAddress, rec.m_NetMask,
                    (int)rec.m_OverrideDefaultDHCPServer, rec.m_vlanVersion);
}

/* Writes the message, reads it back, and checks the record against the original. */
static void selftest(void) {
    _nms_message_header_t hdr;
    _mib_vlan_t rec, back;
    _nms_buffer_t in;
    int n, ok;

    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = M_VLAN_NAME | M_VLAN_TAG | M_VLAN_IP_ADDRESS | M_VLAN_NET_MASK |
                      M_VLAN_OVERRIDE_DEFAULT_D_H_C_P_SERVER | M_VLAN_vlanVersion;
    rec.m_Name = "v24";
    rec.m_Tag = 24;
    rec.m_IpAddress = 0x0A001801;
    rec.m_NetMask = 0xFFFFFF00;
    rec.m_OverrideDefaultDHCPServer = NMS_ON;
    rec.m_vlanVersion = 3;

    nms_msg_hdr_set(&hdr, NMS_OPERATION_TYPE_CREATE, NMS_CLASS_TYPE_VLAN, 0);
    hdr.m_NumOfRecords = 1;
    NmsBufInitForWriting(&sent);
    ok = vlan_write_to_msg(&sent, &rec, &hdr);

    n = snprintf(report, sizeof report, "written %d\nmessage ", ok);
    n += put_hex(report + n, sizeof report - n, &sent);
    n += snprintf(report + n, sizeof report - n, "\n");

    NmsBufInitCopyForReading(&in, NmsBufGetData(&sent), NmsBufSize(&sent));
    n += describe(report + n, sizeof report - n, &in);

    /* Every field that the original's mask names reads back equal. */
    NmsBufInitCopyForReading(&in, NmsBufGetData(&sent), NmsBufSize(&sent));
    nms_msg_hdr_read(&in, &hdr);
    nms_msg_vlan_read(&in, &back);
    snprintf(report + n, sizeof report - n, "match %d remains %u\n",
             nms_msg_vlan_match(&back, &rec), NmsBufRemains(&in));
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static int codec_read(char* page, char** start, off_t off, int count, int* eof, void* data) {
    int len;
    (void)start;
    (void)count;
    (void)data;
    *eof = 1;
    if (off > 0)
        return 0;
    len = snprintf(page, PAGE_SIZE, "%s%s", report, decoded);
    return len;
}

/* One write: a message as hex digits (a line end may follow), read in the kernel. */
static int codec_write(struct file* file, const char* buffer, unsigned long count, void* data) {
    static char text[2 * NMS_BUFFER_SIZE + 2];
    uint8_t bytes[NMS_BUFFER_SIZE];
    unsigned long i, n = 0, len = count;
    (void)file;
    (void)data;
    if (count > sizeof text)
        return -EINVAL;
    if (copy_from_user(text, buffer, count))
        return -EFAULT;
    while (count > 0 && (text[count - 1] == '\n' || text[count - 1] == ' '))
        count--;
    if (count % 2 != 0)
        return -EINVAL;
    for (i = 0; i < count; i += 2) {
        int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return -EINVAL;
        bytes[n++] = (uint8_t)(hi << 4 | lo);
    }
    NmsBufInitCopyForReading(&received, bytes, (uint32_t)n);
    describe(decoded, sizeof decoded, &received);
    return (int)len;
}

static int __init kcodectest_init(void) {
    struct proc_dir_entry* e;
    selftest();
    e = create_proc_entry("kcodectest", 0644, g_proc_quor);
    if (!e)
        return -ENOMEM;
    e->read_proc = codec_read;
    e->write_proc = codec_write;
    return 0;
}

static void __exit kcodectest_exit(void) {
    remove_proc_entry("kcodectest", g_proc_quor);
}

module_init(kcodectest_init);
module_exit(kcodectest_exit);
