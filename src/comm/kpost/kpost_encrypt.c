/* The payload cipher: Triple DES (EDE, three keys) in CBC mode, in place. */
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <linux/module.h>
#include <linux/string.h>

#include "kpost_internal.h"

/* data: length bytes (whole blocks) replaced by their result; key: 24 bytes; iv: 8
 * bytes, read only.  All state is on the caller's stack: any context may call it. */
void kpost_encrypt(u8* data, u32 length, const u8* key, const u8* iv, int encrypt) {
    DES_key_schedule ks1, ks2, ks3;
    DES_cblock k1, k2, k3, chain;
    memcpy(k1, key, 8);
    memcpy(k2, key + 8, 8);
    memcpy(k3, key + 16, 8);
    DES_set_key_unchecked(&k1, &ks1);
    DES_set_key_unchecked(&k2, &ks2);
    DES_set_key_unchecked(&k3, &ks3);
    memcpy(chain, iv, 8);
    DES_ede3_cbc_encrypt(data, data, (long)(length & ~7u), &ks1, &ks2, &ks3, &chain,
                         encrypt ? DES_ENCRYPT : DES_DECRYPT);
}

EXPORT_SYMBOL(kpost_encrypt);
