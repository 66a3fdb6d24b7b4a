/* Sessions and the interface table they read when they open. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "tcctl.h"
#include "tcctl_internal.h"

static QSession* qtc_open(const QTransport* transport) {
    QSession* s = calloc(1, sizeof(*s));
    if (s == NULL) {
        return NULL;
    }
    (void)initTicks();
    if (transport != NULL) {
        s->transport = *transport;
        s->fd = -1;
    } else if (netlink_open(s) < 0) {
        if (s->fd >= 0) {
            close(s->fd);
        }
        free(s);
        return NULL;
    }
    if (CreateInterfaceHashTable(s) < 0) {
        if (s->fd >= 0) {
            close(s->fd);
        }
        free(s);
        return NULL;
    }
    return s;
}

QSession* OpenQSession(void) {
    return qtc_open(NULL);
}

QSession* OpenQSessionTransport(const QTransport* transport) {
    if (transport == NULL || transport->send == NULL || transport->recv == NULL) {
        return NULL;
    }
    return qtc_open(transport);
}

void CloseQSession(QSession* s) {
    if (s == NULL) {
        return;
    }
    /* Closing leaves every interface's configuration as it is: the session
     * owns the socket and its table, not what it configured. */
    for (int b = 0; b < QIF_BUCKETS; b++) {
        while (s->interfaces[b] != NULL) {
            QInterface* e = s->interfaces[b];
            s->interfaces[b] = e->next;
            free(e);
        }
    }
    if (s->fd >= 0) {
        close(s->fd);
    }
    free(s);
}

int CreateInterfaceHashTable(QSession* s) {
    if (netlink_interface_dump(s, 0, RTM_GETLINK) < 0) {
        return -1;
    }
    if (netlink_dump_reader(s, addInterfaceToHashTable, NULL) < 0) {
        return -2;
    }
    return 0;
}

int addInterfaceToHashTable(QSession* s, struct nlmsghdr* msg, void* arg) {
    struct rtattr* tb[IFLA_MAX + 1];
    struct ifinfomsg* ifi;
    QInterface* e;
    QInterface** link;
    const int max = 10;

    (void)arg;
    if (msg->nlmsg_type != RTM_NEWLINK) {
        return 0;
    }
    if (msg->nlmsg_len < NLMSG_LENGTH(sizeof(struct ifinfomsg))) {
        return -1;
    }
    ifi = NLMSG_DATA(msg);
    if (ifi->ifi_type == 0xFFFF) {
        return 0;
    }
    memset(tb, 0, sizeof(tb));
    parse_rtattr_list(tb, max, IFLA_RTA(ifi), (int)(msg->nlmsg_len - NLMSG_LENGTH(sizeof(*ifi))));
    if (tb[IFLA_IFNAME] == NULL) {
        return 0;
    }
    link = &s->interfaces[ifi->ifi_index & (QIF_BUCKETS - 1)];
    for (e = *link; e != NULL && e->ifindex != ifi->ifi_index; e = e->next) {
        link = &e->next;
    }
    if (e == NULL) {
        while (*link != NULL) {
            link = &(*link)->next;
        }
        e = calloc(1, sizeof(*e));
        if (e == NULL) {
            return 0;
        }
        e->ifindex = ifi->ifi_index;
        *link = e;
    }
    {
        int n = (int)RTA_PAYLOAD(tb[IFLA_IFNAME]);
        const char* name = RTA_DATA(tb[IFLA_IFNAME]);
        if (n > (int)sizeof(e->name) - 1) {
            n = (int)sizeof(e->name) - 1;
        }
        memset(e->name, 0, sizeof(e->name));
        memcpy(e->name, name, strnlen(name, (size_t)n));
    }
    e->type = ifi->ifi_type;
    e->flags = ifi->ifi_flags;
    memset(e->addr, 0, sizeof(e->addr));
    if (tb[IFLA_ADDRESS] != NULL) {
        uint32_t n = (uint32_t)RTA_PAYLOAD(tb[IFLA_ADDRESS]);
        e->addrLen = n;
        memcpy(e->addr, RTA_DATA(tb[IFLA_ADDRESS]), n < 8 ? n : 8);
    } else {
        e->addrLen = 0;
    }
    return 0;
}

QInterface* mapIndexToInterface(QSession* s, int ifindex) {
    if (s == NULL || ifindex == 0) {
        return NULL;
    }
    for (QInterface* e = s->interfaces[ifindex & (QIF_BUCKETS - 1)]; e != NULL; e = e->next) {
        if (e->ifindex == ifindex) {
            return e;
        }
    }
    return NULL;
}

/* Exact match: a prefix match would let eth1 answer for eth10. */
QInterface* mapNameToInterface(QSession* s, const char* name) {
    if (s == NULL || name == NULL) {
        return NULL;
    }
    for (int b = 0; b < QIF_BUCKETS; b++) {
        for (QInterface* e = s->interfaces[b]; e != NULL; e = e->next) {
            if (strcmp(e->name, name) == 0) {
                return e;
            }
        }
    }
    return NULL;
}
