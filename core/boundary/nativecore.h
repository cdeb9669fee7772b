/*
 * The C interface of the native core library (libnativecore.so), the only symbols it exports.
 *
 * The application loads the library by file name and reaches everything through numbered
 * operations: operation numbers 1 to 30 are fixed (31 is reserved), arguments go in as one byte
 * buffer and results come back as one reply buffer, both in the boundary's byte encoding
 * (little-endian numbers; texts, byte buffers and lists as a 32-bit length or count followed by
 * their content; truth values and presence bytes as one byte, 0 or 1).
 *
 * Reply buffer: one outcome byte, then
 *   0  ok       the operation's encoded result (no bytes for an operation whose result is nothing)
 *   1  error    a text (32-bit length, UTF-8 bytes): the operation's own error text
 *   2  failure  a text: the call was not served (unknown or unavailable operation number, bad
 *               arguments, an operation that aborted, no worker thread could be started)
 *
 * Call nativecore_abi_version first and refuse a library whose number differs from the one the
 * application was built against.
 */
#ifndef NATIVECORE_BOUNDARY_NATIVECORE_H
#define NATIVECORE_BOUNDARY_NATIVECORE_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define NATIVECORE_API __attribute__((visibility("default")))
#else
#define NATIVECORE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface and of the reply layout; changes with any incompatible change. */
#define NATIVECORE_ABI_VERSION 1u

/*
 * Receives the reply of a posted call. It is called exactly once per nativecore_post, on one of
 * the core's worker threads, with the port given to nativecore_post. The reply buffer belongs to
 * the core and is valid only until the function returns: copy what is needed. The function must
 * return promptly (it holds a worker) and must not unwind into the core.
 */
typedef void (*nativecore_reply_fn)(void* port, const uint8_t* reply, size_t reply_len);

/* A reply returned by nativecore_call_sync; free data with nativecore_free. */
typedef struct nativecore_reply {
    uint8_t* data;
    size_t len;
} nativecore_reply;

/* NATIVECORE_ABI_VERSION of the loaded library. */
NATIVECORE_API uint32_t nativecore_abi_version(void);

/*
 * Posts operation `op` with its encoded arguments and returns at once; the arguments are copied
 * (decoded) before it returns. The reply comes through `fn` on a worker thread; only when the
 * core cannot start a single worker thread is `fn` called with a failure on the calling thread,
 * before nativecore_post returns. `args` may be NULL when `args_len` is 0. A NULL `fn` makes the
 * call do nothing.
 *
 * The first call creates the call layer and its pool of worker threads, one per logical
 * processor; they live as long as the process.
 */
NATIVECORE_API void nativecore_post(uint32_t op, const uint8_t* args, size_t args_len,
                                    nativecore_reply_fn fn, void* port);

/*
 * Runs a synchronous operation on the calling thread and returns its reply. Only operation 7
 * (core_status) is served here; any other number gets a failure reply. The reply's data is owned
 * by the caller and must be released with nativecore_free; data is NULL only when no memory was
 * left for the reply.
 */
NATIVECORE_API nativecore_reply nativecore_call_sync(uint32_t op, const uint8_t* args,
                                                     size_t args_len);

/* Releases the data of a reply from nativecore_call_sync; NULL is ignored. */
NATIVECORE_API void nativecore_free(uint8_t* data);

#ifdef __cplusplus
}
#endif

#endif /* NATIVECORE_BOUNDARY_NATIVECORE_H */
