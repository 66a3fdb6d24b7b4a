/* Locks of a uniprocessor kernel.
 *
 * The kernel host runs kernel code on one virtual processor: a thread runs kernel
 * code only while it holds the processor, and gives it up only when it sleeps.  As
 * on a uniprocessor build, a spinlock therefore excludes nothing by itself and may
 * be taken again by its holder; the bottom-half forms keep tasklets, timers and
 * network receive off the processor until the holder is done. */
#ifndef _QUOR_LINUX_SPINLOCK_H
#define _QUOR_LINUX_SPINLOCK_H

#include <linux/types.h>

typedef struct {
    int depth;
} spinlock_t;
typedef struct {
    int depth;
} rwlock_t;

#define SPIN_LOCK_UNLOCKED ((spinlock_t){0})
#define RW_LOCK_UNLOCKED ((rwlock_t){0})
#define spin_lock_init(l) ((l)->depth = 0)
#define rwlock_init(l) ((l)->depth = 0)

QUOR_KAPI_BEGIN
void local_bh_disable(void);
void local_bh_enable(void);
unsigned long __quor_irq_save(void);
void __quor_irq_restore(unsigned long flags);
QUOR_KAPI_END

#define spin_lock(l) ((void)((l)->depth++))
#define spin_unlock(l) ((void)((l)->depth--))
#define spin_trylock(l) ((l)->depth++, 1)
#define spin_is_locked(l) ((l)->depth != 0)
#define spin_lock_bh(l) (local_bh_disable(), spin_lock(l))
#define spin_unlock_bh(l) (spin_unlock(l), local_bh_enable())
#define spin_lock_irq(l) (local_bh_disable(), spin_lock(l))
#define spin_unlock_irq(l) (spin_unlock(l), local_bh_enable())
#define spin_lock_irqsave(l, flags) ((flags) = __quor_irq_save(), spin_lock(l))
#define spin_unlock_irqrestore(l, flags) (spin_unlock(l), __quor_irq_restore(flags))
#define read_lock(l) spin_lock(l)
#define read_unlock(l) spin_unlock(l)
#define write_lock(l) spin_lock(l)
#define write_unlock(l) spin_unlock(l)
#define read_lock_bh(l) spin_lock_bh(l)
#define read_unlock_bh(l) spin_unlock_bh(l)
#define write_lock_bh(l) spin_lock_bh(l)
#define write_unlock_bh(l) spin_unlock_bh(l)
#define read_lock_irqsave(l, f) spin_lock_irqsave(l, f)
#define read_unlock_irqrestore(l, f) spin_unlock_irqrestore(l, f)
#define write_lock_irqsave(l, f) spin_lock_irqsave(l, f)
#define write_unlock_irqrestore(l, f) spin_unlock_irqrestore(l, f)

#define local_irq_save(flags) ((flags) = __quor_irq_save())
#define local_irq_restore(flags) __quor_irq_restore(flags)
#define save_flags(flags) ((flags) = __quor_irq_save())
#define restore_flags(flags) __quor_irq_restore(flags)
#define cli() ((void)__quor_irq_save())
#define sti() __quor_irq_restore(0)
#define local_irq_disable() cli()
#define local_irq_enable() sti()

#endif
