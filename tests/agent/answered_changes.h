// Changes streamed to the agent and what its answers promised of them: a sender sends
// CREATEs and SETs of AP rows from a mailbox of its own, one after the other, and records
// each one answered SUCCESS; after the agent (or its database's file system) was cut down
// and started again, the stored rows are checked against those answers. Each answered
// change is there, no row is half written (the two fields every change writes together
// agree), and a change whose answer never came is either there or not.
#ifndef QUOR_TESTS_AGENT_ANSWERED_CHANGES_H
#define QUOR_TESTS_AGENT_ANSWERED_CHANGES_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "agent_fixture.h"

namespace QuorTest {

// serial -> (location, building) of the stored AP rows.
using StoredAps = std::map<std::string, std::pair<std::string, std::string>>;

class ChangeSender {
  public:
    static constexpr int kRows = 60;  // each sender's rows; beyond that it only changes them

    ChangeSender(int16_t mailbox, int index) : client_(mailbox), index_(index), rows_(kRows) {}
    bool bound() const { return client_.bound(); }

    // Sends changes one after the other until stop is set; each waits for its answer.
    void Run(const std::atomic<bool>& stop) {
        std::mt19937 rnd(static_cast<unsigned>(index_ * 7919 + tx_));
        while (!stop) {
            int row = static_cast<int>(rnd() % kRows);
            Row& r = rows_[row];
            if (!r.pendingValue.empty() || r.pendingCreate)
                continue;  // its outcome is known only after the restart
            bool create = !r.created;
            std::string value = "v" + std::to_string(index_) + "-" + std::to_string(++seq_);
            uint16_t tx = ++tx_;
            if (create)
                r.pendingCreate = true;
            r.pendingValue = value;
            if (!client_.SendBytes(Request(create, row, value, tx)))
                return;  // no agent: the change never left
            int status = Await(tx, stop);
            if (status < 0)
                return;  // the agent died: the outcome is open
            r.pendingCreate = false;
            r.pendingValue.clear();
            if (status == NMS_OPERATION_STATUS_SUCCESS) {
                r.created = true;
                r.value = value;
                ++answered_;
            }
        }
    }

    // Checks the stored rows against what the answers said, and takes over what the open
    // changes came to; after names the cut in the failures' texts ("kill 3").
    void Check(const StoredAps& stored, const std::string& after) {
        // Every change answered since the last check is covered: its row holds it or a
        // later one of the same sender.
        checked_ = answered_;
        for (int i = 0; i < kRows; ++i) {
            Row& r = rows_[i];
            auto it = stored.find(Serial(i));
            if (it == stored.end()) {
                EXPECT_FALSE(r.created)
                    << after << ": row " << Serial(i) << " was created SUCCESS and is gone";
                r.pendingCreate = false;
                r.pendingValue.clear();
                continue;
            }
            const auto& [location, building] = it->second;
            EXPECT_EQ(location, building) << after << ": row " << Serial(i) << " is half written";
            EXPECT_TRUE(location == r.value || location == r.pendingValue)
                << after << ": row " << Serial(i) << " holds '" << location << "', answered '"
                << r.value << "', open '" << r.pendingValue << "'";
            r.created = true;
            r.value = location;
            r.pendingCreate = false;
            r.pendingValue.clear();
        }
    }

    std::string Serial(int row) const {
        char s[32];
        std::snprintf(s, sizeof s, "02:5a:00:%02x:00:%02x", index_, row);
        return s;
    }
    // Changes answered SUCCESS so far, and of them those a Check has covered.
    long answered() const { return answered_; }
    long checked() const { return checked_; }

  private:
    // What the sender knows of one row: the value it holds by the answers, and the value of
    // a change whose answer it never saw.
    struct Row {
        bool created = false;      // its CREATE was answered SUCCESS (or found stored)
        std::string value;         // the location and building the last answered change wrote
        std::string pendingValue;  // a change in flight when the agent died, "" if none
        bool pendingCreate = false;
    };

    std::string Request(bool create, int row, const std::string& value, uint16_t tx) const {
        _nms_message_header_t h{};
        nms_msg_hdr_set(&h, create ? NMS_OPERATION_TYPE_CREATE : NMS_OPERATION_TYPE_SET_REQUEST,
                        NMS_CLASS_TYPE_ATS_ENTRY, 0);
        h.m_SessionId = 7;
        h.m_TransactionId = tx;
        h.m_NumOfRecords = 1;
        std::string serial = Serial(row);
        _mib_ats_entry_t rec{};
        rec.m_FieldMask = M_ATS_ENTRY_SERIAL_NUMBER | M_ATS_ENTRY_LOCATION | M_ATS_ENTRY_BUILDING;
        rec.m_SerialNumber = serial.c_str();
        rec.m_Location = value.c_str();
        rec.m_Building = value.c_str();
        _nms_buffer_t b;
        NmsBufInitForWriting(&b);
        nms_msg_hdr_write(&b, &h);
        nms_msg_ats_entry_write(&b, &rec);
        return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
    }

    // The status of the answer to tx; -1 once stop is set without it. Answers to earlier
    // requests (sent before a kill) are skipped.
    int Await(uint16_t tx, const std::atomic<bool>& stop) {
        while (!stop) {
            Reply r;
            if (!client_.Recv(r, 20))
                continue;
            if (r.hdr.m_TransactionId == tx)
                return static_cast<int>(r.hdr.m_OpStatus);
        }
        return -1;
    }

    Client client_;
    int index_;
    std::vector<Row> rows_;
    uint16_t tx_ = 0;
    long seq_ = 0, answered_ = 0, checked_ = 0;
};

// The AP rows of the database file, read with SQLite itself (which rolls a hot journal
// back, as the agent does when it opens the file); an error text in *error when the file
// cannot be read or fails its integrity check.
inline StoredAps StoredRows(const std::string& file, std::string* error) {
    StoredAps rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        *error = "cannot open " + file;
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        std::string ok = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (ok != "ok")
            *error = "integrity check: " + ok;
    } else {
        *error = std::string("integrity check: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    if (sqlite3_prepare_v2(db, "SELECT serialNumber, location, building FROM NosAts", -1, &st,
                           nullptr) != SQLITE_OK) {
        *error = std::string("query: ") + sqlite3_errmsg(db);
    } else {
        auto text = [&](int col) {
            const unsigned char* t = sqlite3_column_text(st, col);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            rows[text(0)] = {text(1), text(2)};
        if (rc != SQLITE_DONE)
            *error = std::string("query: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Checks the database file and every sender's answers against its rows.
inline void CheckAnswered(const std::string& file, std::vector<ChangeSender*> senders,
                          const std::string& after) {
    std::string error;
    StoredAps stored = StoredRows(file, &error);
    ASSERT_EQ(error, "") << after;
    for (ChangeSender* s : senders)
        s->Check(stored, after);
}

}  // namespace QuorTest

#endif
