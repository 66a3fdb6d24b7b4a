#!/usr/bin/env python3
"""Writes the seed corpus of agent_dispatch_fuzz: messages as the tests send them to the
agent, each input a run of (sender byte, instance byte, 16-bit little-endian length,
payload), the payloads of management messages built by nmsmsg encode.

Usage: make_seeds.py NMSMSG CORPUS_DIR
"""
import os
import struct
import subprocess
import sys

# Sender bytes: low 4 bits the mailbox (agent_dispatch_fuzz.cc kSenders), bits 4-5 the
# node (0 this node, 2 an AP, 3 another controller), bit 6 the station mailbox.
CLID, XSHELL, SNMP, DISCOVERY, HEARTBEAT, WNCREG, AP_AGENT = 0, 1, 2, 3, 4, 5, 6
LUMO, KIV = 11, 15
AP_NODE = 0x20
STATION_MBX = 0x40


def encode(nmsmsg, cls, op, *fields, status=None, version=None):
    args = [nmsmsg, "encode", cls, "--op", op]
    if status is not None:
        args += ["--status", status]
    if version is not None:
        args += ["--version", str(version)]
    for f in fields:
        args += ["--field", f]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return bytes.fromhex(out.strip())


def discovery(kind, node_type, node_id, *pairs, bound=0):
    # kind, node type, node id, 2 unused bytes, bound controller, 4 unused bytes, all
    # 16-bit fields big-endian, then KEY=VALUE lines ended by a NUL byte
    head = struct.pack(">HHHHHI", kind, node_type, node_id, 0, bound, 0)
    return head + "".join(p + "\n" for p in pairs).encode() + b"\0"


def message(sender, payload, instance=0):
    return struct.pack("<BBH", sender, instance, len(payload)) + payload


def main():
    nmsmsg, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    e = lambda *a, **k: encode(nmsmsg, *a, **k)
    ap5 = discovery(1, 3, 5, "SERIAL_NUMBER=00:0a:0b:0c:0d:05", "APHW=ATS4", "NUMIF=2")
    seeds = {
        "vlan_create_get": [
            message(XSHELL, e("vlan", "create", "Name=lab", "Tag=10")),
            message(CLID, e("vlan", "get_all_request")),
        ],
        "vlan_set_delete": [
            message(CLID, e("vlan", "set_request", "Name=lab", "Tag=11")),
            message(CLID, e("vlan", "delete", "Name=lab")),
        ],
        "ess_create": [message(XSHELL, e("ess", "create", "EssId=corp", "SsId=corp"))],
        "qos_rule_get": [message(CLID, e("qos_rule", "get_request", "Id=1"))],
        "wnc_vars_set": [message(XSHELL, e("wnc_vars", "set_request", "Location=lab",
                                           "Contact=ops"))],
        "security_profile": [message(KIV, e("security_profile", "create", "Name=p1",
                                            "L2ModesAllowed=1"))],
        "radius_profile": [message(CLID, e("radius_profile", "get_all_request"))],
        "snmp_community": [message(SNMP, e("wnc_snmp_community", "get_next_request"))],
        "old_header": [message(CLID, e("vlan", "get_request", "Name=lab", version=19))],
        "discovery_controller": [message(DISCOVERY, discovery(1, 1, 1, "NAME=c1"))],
        "discovery_ap": [message(DISCOVERY, ap5)],
        "discovery_ap_update": [
            message(DISCOVERY, ap5),
            message(DISCOVERY, discovery(3, 3, 5, "SERIAL_NUMBER=00:0a:0b:0c:0d:05",
                                         "APHW=ATS2", "NUMIF=2", "IF1TYPE=RF2",
                                         "IF2TYPE=RF2", "SWVERSION=4.1-61")),
            message(CLID, e("ats_entry", "get_all_request")),
        ],
        "discovery_asc": [message(DISCOVERY, discovery(1, 2, 7, "SERIAL_NUMBER=SN7"))],
        "discovery_delete": [message(DISCOVERY, ap5),
                             message(DISCOVERY, discovery(2, 3, 5))],
        "heartbeat": [message(HEARTBEAT, struct.pack("<I", 1)),
                      message(HEARTBEAT, struct.pack("<I", 0))],
        "snmp_notice": [message(SNMP, struct.pack("<I", 1))],
        "station_avc": [message(WNCREG | STATION_MBX,
                                e("station", "avc_notif", "MacAddress=00:11:22:33:44:55",
                                  "Ats=5", "IpAddress=10.1.2.3"))],
        "static_station": [message(XSHELL | STATION_MBX,
                                   e("static_station", "create",
                                     "MacAddress=00:11:22:33:44:66"))],
        "station_all": [message(CLID | STATION_MBX, e("station_all", "get_all_request"))],
        "ap_answer": [
            message(DISCOVERY, ap5),
            message(AP_AGENT | AP_NODE, e("ats_entry", "get_response", status="success"), 5),
        ],
        "lumo_status": [message(LUMO, e("lumo", "avc_notif", "ConnectivityStatus=1"))],
        "ipaddr_get": [message(CLID, e("ipaddr_entry", "get_all_request"))],
        "action_backup": [message(CLID, e("backup", "action"))],
    }
    for name, msgs in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(b"".join(msgs))


if __name__ == "__main__":
    main()
