/* Encryption of the AP data tunnel's payloads for secure APs: 3DES-EDE in CBC mode with
 * the session key kpost holds for the AP's route, fetched once into the AP record.
 *
 * On the wire an enciphered payload is an 8-byte initial block followed by the
 * ciphertext of the payload padded with zeros to whole blocks.  The receiver takes the
 * first 8 bytes as the vector of the rest.  The initial block is sent in clear (fresh
 * random bytes for every frame) and is the vector of the payload, so equal payloads do
 * not give equal ciphertexts. */
#include <linux/kernel.h>
#include <linux/random.h>
#include <linux/string.h>

#include "atsasc_tunnel.h"
#include "clvif_internal.h"

enum { AP_NODE_TYPE = 3 };

/* The record's session key (fetched when the cache is empty): 0, or -1 without one. */
static int ats_session_key(struct ats_demux_interface* rec) {
    int ret;
    if (rec->sec_key_len)
        return 0;
    if (netdev_quor_debugp_level >= 7 && net_ratelimit())
        printk("<7>%s@%d: secure key for node %d is not set ", "avif_encrypt_decrypt", __LINE__,
               (s16)rec->node_id);
    ret =
        kpost_routing_rt_get_key(AP_NODE_TYPE, (s16)rec->node_id, rec->sec_key, &rec->sec_key_len);
    if (ret != 0 || rec->sec_key_len == 0) {
        if (netdev_quor_debugp_level >= 7 && net_ratelimit())
            printk("<7>%s@%d: session key not found for node %d, ret %d, len %d",
                   "avif_encrypt_decrypt", __LINE__, (s16)rec->node_id, ret, rec->sec_key_len);
        rec->sec_key_len = 0;
        return -1;
    }
    if (netdev_quor_debugp_level >= 7 && net_ratelimit())
        printk("<7>%s@%d: session key for node %d got, len %d", "avif_encrypt_decrypt", __LINE__,
               (s16)rec->node_id, rec->sec_key_len);
    return 0;
}

int ats_handle_encrypt(struct sk_buff* skb, struct ats_demux_interface* rec) {
    unsigned pad;
    u8* iv;
    if (skb_headroom(skb) < ATSASC_IV_LEN) {
        QUOR_DEBUGP(3, "Not enough skb headroom in ats_tunnel_send!!!");
        return -1;
    }
    pad = (ATSASC_IV_LEN - (skb->len % ATSASC_IV_LEN)) % ATSASC_IV_LEN;
    /* A buffer without room for the padding is moved to a larger one (rare: the send
     * path's buffers have room). */
    if (((unsigned)skb_tailroom(skb) < pad &&
         pskb_expand_head(skb, 0, (int)(pad - (unsigned)skb_tailroom(skb)), GFP_ATOMIC) != 0) ||
        ats_session_key(rec) != 0) {
        QUOR_DEBUGP(3, "fail to encrypt node %d in ats_tunnel_send!!!", (s16)rec->node_id);
        return -1;
    }
    iv = skb_push(skb, ATSASC_IV_LEN);
    get_random_bytes(iv, ATSASC_IV_LEN);
    /* Padding is zeroed: the buffer's old bytes must not leave with the frame. */
    memset(skb_put(skb, pad), 0, pad);
    QUOR_DEBUGP(7, "iv calculated, mod8inc %d ->", (int)pad);
    kpost_encrypt(iv + ATSASC_IV_LEN, skb->len - ATSASC_IV_LEN, rec->sec_key, iv, 1);
    return 0;
}

int ats_handle_decrypt(struct sk_buff* skb, struct ats_demux_interface* rec) {
    unsigned len = skb->len >= ATSASC_IV_LEN ? skb->len - ATSASC_IV_LEN : 0;
    QUOR_DEBUGP(7, "Decrypting rx pkt, len %d", (int)len);
    /* Ciphertext comes in whole blocks: anything else is not a frame of the tunnel. */
    if (skb->len < ATSASC_IV_LEN || len % ATSASC_IV_LEN != 0)
        return -1;
    if (ats_session_key(rec) != 0)
        return -1;
    kpost_encrypt(skb->data + ATSASC_IV_LEN, len, rec->sec_key, skb->data, 0);
    return 0;
}
