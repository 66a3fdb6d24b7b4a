/* kpost's module settings (its parameters' defaults), as the kpost fuzz targets have
 * them; each target has its own mailbox layer's receive. */
#include <linux/skbuff.h>
#include <linux/types.h>

#include "kpost_internal.h"

s16 g_our_node = 0;
s16 g_our_node_instance = 0;
u32 rt_hash_size = 64;
u32 comm_trans_udp_port = 5000;
struct proc_dir_entry* g_proc_quor_kpost;
u32 g_kpost_stats[6];
s16 g_our_lumo_node = 0, g_our_lumo_node_instance = 0;
s16 g_our_simulated = 0;
u32 g_l3comm_ha_sharedIp = 0;
