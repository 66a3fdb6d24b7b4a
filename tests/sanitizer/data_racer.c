/* data_racer: a program of the tests with two threads that count on one word.
 *
 *   data_racer race     each thread adds without a lock (a data race): prints the sum
 *   data_racer locked   each thread adds under one mutex: prints the sum */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

enum { kAdds = 1000 };

static long sum;
static int locked;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static void* Add(void* arg) {
    for (int i = 0; i < kAdds; ++i) {
        if (locked)
            pthread_mutex_lock(&lock);
        ++sum;
        if (locked)
            pthread_mutex_unlock(&lock);
    }
    return arg;
}

int main(int argc, char** argv) {
    if (argc != 2 || (strcmp(argv[1], "race") != 0 && strcmp(argv[1], "locked") != 0)) {
        fprintf(stderr, "usage: data_racer race|locked\n");
        return 2;
    }
    locked = strcmp(argv[1], "locked") == 0;
    pthread_t t[2];
    for (int i = 0; i < 2; ++i)
        pthread_create(&t[i], NULL, Add, NULL);
    for (int i = 0; i < 2; ++i)
        pthread_join(t[i], NULL);
    printf("%ld\n", sum);
    return 0;
}
