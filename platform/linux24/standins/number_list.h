/* The stand-ins' parser of a written list of numbers ("137 138", blanks or newlines
 * between them). */
#ifndef QUOR_STANDINS_NUMBER_LIST_H
#define QUOR_STANDINS_NUMBER_LIST_H

#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/types.h>

/* Reads the decimal numbers of text into out (at most max, each from min to 65535):
 * their count, or -EINVAL for anything else in the text, a number out of range or one
 * too many (out may then hold some of them). */
static inline int standin_number_list(const char* text, u16* out, int max, unsigned long min) {
    const char* p = text;
    int n = 0;
    for (;;) {
        char* end;
        unsigned long v;
        while (*p == ' ' || *p == '\n')
            p++;
        if (!*p)
            return n;
        v = simple_strtoul(p, &end, 10);
        if (end == p || (*end && *end != ' ' && *end != '\n') || v < min || v > 65535 || n >= max)
            return -EINVAL;
        out[n++] = (u16)v;
        p = end;
    }
}

#endif
