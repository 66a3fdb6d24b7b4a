// The table-action template: selections, insert, update and delete.
#include <thread>
#include <vector>

#include "nos_fixture.h"

namespace {

void AddPort(int port) {
    _mib_udp_bcast_upstream_t rec{};
    rec.m_Port = static_cast<uint32_t>(port);
    NosUdpBcastUpstreamAction action;
    action.SetSearchKey(port);
    ASSERT_EQ(action.InsertUnique(&rec), 1);
}

}  // namespace

TEST_F(NosTest, EmptyTableFetchesNothing) {
    NosVlanAction vlan;
    vlan.SetSearchKey("none");
    EXPECT_EQ(vlan.Fetch(), 0);
    EXPECT_EQ(vlan.GetFirst(), nullptr);
    EXPECT_EQ(vlan.GetCurrent(), nullptr);
    EXPECT_EQ(vlan.FetchAll(), 0);
    EXPECT_EQ(vlan.DeleteSelected(), 0);
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, InsertUniqueInsertsOnce) {
    _mib_vlan_t rec{};
    rec.m_Name = "v1";
    NosVlanAction vlan;
    vlan.SetSearchKey("v1");
    EXPECT_EQ(vlan.InsertUnique(&rec), 1);
    EXPECT_EQ(vlan.InsertUnique(&rec), 0);
    EXPECT_EQ(vlan.FetchAll(), 1);
    // A one-row table: the empty query matches any row.
    _mib_igmp_snoop_t igmp{};
    igmp.m_IgmpSnoopAgeTime = 300;
    NosIgmpSnoopAction snoop;
    EXPECT_EQ(snoop.InsertUnique(&igmp), 1);
    EXPECT_EQ(snoop.InsertUnique(&igmp), 0);
    EXPECT_EQ(snoop.FetchAll(), 1);
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, SelectionWalksInOrderAndDeleteRemovesIt) {
    for (int port : {53, 67, 68, 137}) {
        AddPort(port);
    }
    NosUdpBcastUpstreamAction all;
    ASSERT_EQ(all.FetchAll(), 4);
    std::vector<int> seen;
    for (NosUdpBcastUpstream* r = all.GetFirst(); r != nullptr; r = all.GetNext()) {
        seen.push_back(r->m_Port);
    }
    EXPECT_EQ(seen, (std::vector<int>{53, 67, 68, 137}));
    EXPECT_EQ(all.GetNext(), nullptr);

    // A view-only selection cannot delete.
    EXPECT_EQ(all.DeleteSelected(), 0);
    NosUdpBcastUpstreamAction del;
    ASSERT_EQ(del.FetchAllForUpdate(), 4);
    del.Reset();
    ASSERT_EQ(del.FetchByKeyForUpdate("m_Port", &seen[1]), 1);
    EXPECT_EQ(del.DeleteSelected(), 1);
    // The mode set by FetchByKeyForUpdate stays for the next key fetch.
    ASSERT_EQ(del.FetchByKey("m_Port", &seen[2]), 1);
    EXPECT_EQ(del.DeleteSelected(), 1);
    EXPECT_EQ(del.FetchAllForUpdate(), 2);
    EXPECT_EQ(del.DeleteSelected(), 2);
    EXPECT_EQ(del.FetchAll(), 0);
    EXPECT_TRUE(Nos::instance().Commit());
}

// A window of an ordered selection: the count of the whole, then the window's rows in
// the selection's order.
TEST_F(NosTest, WindowOfAnOrderedSelection) {
    for (int id : {5, 3, 1, 4, 2}) {
        _mib_ats_entry_t rec{};
        rec.m_NodeId = static_cast<uint16_t>(id);
        NosAtsAction add;
        ASSERT_TRUE(add.Insert(&rec));
    }
    NosAtsAction ats;
    EXPECT_EQ(ats.CountAllUsingNodeIdQuery(), 5);
    struct Case {
        size_t first, count;
        std::vector<int> ids;
    } cases[] = {{0, 2, {1, 2}}, {1, 3, {2, 3, 4}}, {3, 10, {4, 5}}, {5, 1, {}}, {2, 0, {}}};
    for (const Case& c : cases) {
        EXPECT_EQ(ats.FetchAllUsingNodeIdQuery(c.first, c.count), static_cast<int>(c.ids.size()));
        std::vector<int> seen;
        for (NosAts* r = ats.GetFirst(); r != nullptr; r = ats.GetNext()) {
            seen.push_back(r->id);
        }
        EXPECT_EQ(seen, c.ids) << c.first << "+" << c.count;
    }
    EXPECT_TRUE(Nos::instance().Commit());
}

// Windows taken one after the other see every change made between them: by the same
// thread before its commit and by other threads' connections.
TEST_F(NosTest, WindowsFollowChangesMadeBetweenThem) {
    auto addAp = [](int id) {
        _mib_ats_entry_t rec{};
        rec.m_NodeId = static_cast<uint16_t>(id);
        NosAtsAction add;
        return add.Insert(&rec);
    };
    auto window = [](size_t first, size_t count) {
        NosAtsAction ats;
        ats.FetchAllUsingNodeIdQuery(first, count);
        std::vector<int> ids;
        for (NosAts* r = ats.GetFirst(); r != nullptr; r = ats.GetNext()) {
            ids.push_back(r->id);
        }
        return ids;
    };
    for (int id : {10, 20, 30, 40}) {
        ASSERT_TRUE(addAp(id));
    }
    EXPECT_TRUE(Nos::instance().Commit());
    EXPECT_EQ(window(0, 2), (std::vector<int>{10, 20}));
    EXPECT_EQ(window(2, 2), (std::vector<int>{30, 40}));
    // The same thread, not committed yet.
    ASSERT_TRUE(addAp(5));
    EXPECT_EQ(window(2, 2), (std::vector<int>{20, 30}));
    EXPECT_TRUE(Nos::instance().Commit());
    EXPECT_EQ(window(0, 1), (std::vector<int>{5}));
    EXPECT_TRUE(Nos::instance().Commit());
    // Another thread, committed.
    std::thread other([&] {
        Nos::instance().Attach();
        EXPECT_TRUE(addAp(15));
        EXPECT_TRUE(Nos::instance().Commit());
    });
    other.join();
    EXPECT_EQ(window(1, 2), (std::vector<int>{10, 15}));
    EXPECT_TRUE(Nos::instance().Commit());
    // Another thread's removal.
    std::thread remover([&] {
        Nos::instance().Attach();
        NosAtsAction gone;
        gone.SetSearchKey(10);
        EXPECT_EQ(gone.FetchForUpdate(), 1);
        EXPECT_EQ(gone.DeleteSelected(), 1);
        EXPECT_TRUE(Nos::instance().Commit());
    });
    remover.join();
    EXPECT_EQ(window(1, 2), (std::vector<int>{15, 20}));
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, UpdatedRowIsSeenByTheNextAction) {
    _mib_vlan_t rec{};
    rec.m_Name = "office";
    rec.m_Tag = 10;
    NosVlanAction create;
    create.SetSearchKey("office");
    ASSERT_EQ(create.InsertUnique(&rec), 1);
    EXPECT_TRUE(Nos::instance().Commit());
    {
        NosVlanAction view;
        ASSERT_EQ(view.Fetch(), 1);
        view.GetFirst()->m_Tag = 99;
        view.UpdateCurrentRow();  // refused: view-only
        NosVlanAction change;
        ASSERT_EQ(change.FetchForUpdate(), 1);
        NosVlan* row = change.GetFirst();
        row->m_Tag = 11;
        row->SetName("office");
        change.UpdateCurrentRow();
        EXPECT_TRUE(Nos::instance().Commit());
    }
    NosVlanAction check;
    int tag = 11;
    ASSERT_EQ(check.FetchByKey("m_Tag", &tag), 1);
    EXPECT_STREQ(check.GetCurrent()->GetName(), "office");
    EXPECT_EQ(check.FetchByKey("m_NetMask", &tag), 0);  // not indexed
    EXPECT_EQ(check.FetchByKey("m_Nonsense", &tag), 0);
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, RowTextsBelongToTheCursor) {
    for (const char* name : {"alpha", "beta"}) {
        _mib_vlan_t rec{};
        rec.m_Name = name;
        NosVlanAction vlan;
        vlan.Insert(&rec);
    }
    NosVlanAction vlan;
    ASSERT_EQ(vlan.FetchAll(), 2);
    _mib_vlan_t out{};
    vlan.GetFirst()->CopyTo(out);
    std::string first = out.m_Name;  // valid while the row is current
    vlan.GetNext()->CopyTo(out);
    EXPECT_EQ(first, "alpha");
    EXPECT_STREQ(out.m_Name, "beta");
    EXPECT_TRUE(Nos::instance().Commit());
}
