// The commands of bin/helper_crypto, the one list both of its sides read:
// helper_crypto.cpp declares and dispatches a handler for each row, and
// crypto_helper.py makes each row a Python call. A row is
// X(name, result kind, argument...), an argument a kind and a name.
//
// A request is the name and one word an argument; the answer is one line.
//   Bytes   hex, "-" for none
//   Number  an unsigned integer in big-endian hex, "00" for zero
//   Int     a decimal integer (argument only)
//   Word    a word as written (argument only)
//   Line    words in the form its row's comment gives (result only)
#pragma once

#define KORVEL_CRYPTO_COMMANDS(X)                                                                            \
    X(sha1, Bytes, Bytes data)                                                                               \
    X(sha256, Bytes, Bytes data)                                                                             \
    X(md4, Bytes, Bytes data)                                                                                \
    X(md5, Bytes, Bytes data)                                                                                \
    X(hmac1, Bytes, Bytes key, Bytes data)                                                                   \
    X(hmac256, Bytes, Bytes key, Bytes data)                                                                 \
    X(hkdf1, Bytes, Bytes salt, Bytes info, Bytes key, Int length)                                           \
    X(hkdf256, Bytes, Bytes salt, Bytes info, Bytes key, Int length)                                         \
    X(cbcenc, Bytes, Bytes key, Bytes iv, Bytes data)                                                        \
    X(cbcdec, Bytes, Bytes key, Bytes iv, Bytes data)                                                        \
    /* The session cipher: AES-128-CBC with HMAC-SHA1. */                                                    \
    X(seal, Bytes, Bytes aesKey, Bytes macKey, Bytes iv, Bytes data)                                         \
    /* "length plain", or "-1" when refused. */                                                              \
    X(open, Line, Bytes aesKey, Bytes macKey, Bytes iv, Bytes data)                                          \
    /* Must stop the process; "survived" when it does not. */                                                \
    X(cfbdes, Line)                                                                                          \
    /* The u of scalar times the base point in 32 bytes, or "inf". */                                        \
    X(ec, Line, Number scalar)                                                                               \
    /* op: get mul sq add sub small inv pow22523 eq; a Number, "eq" or "ne". */                              \
    X(fe, Line, Word op, Number a, Number b)                                                                 \
    /* The encoded point, or "inf". */                                                                       \
    X(ecmul, Line, Number scalar, Number u, Int parity)                                                      \
    /* a b + c modulo the group order. */                                                                    \
    X(muladd, Number, Number a, Number b, Number c)                                                          \
    /* The encoded point, or "inf". */                                                                       \
    X(ecsub, Line, Number u1, Int parity1, Number u2, Int parity2)                                           \
    /* t in 32 bytes, candidates tried per round. */                                                         \
    X(h2c, Bytes, Bytes t, Int rounds)                                                                       \
    /* "encoded valid" or "encoded invalid", or "none". */                                                   \
    X(point, Line, Number u, Int parity)                                                                     \
    X(bnmul, Number, Number a, Number b)                                                                     \
    X(bnsquare, Number, Number a)                                                                            \
    /* "quotient remainder". */                                                                              \
    X(bndiv, Line, Number a, Number b)                                                                       \
    X(bninv, Number, Number a, Number modulus)                                                               \
    X(bngcd, Number, Number a, Number b)                                                                     \
    X(bnpow, Number, Number base, Number exponent, Number modulus)                                           \
    X(fieldpow, Number, Number base, Number exponent)                                                        \
    X(bnfold, Number, Number a)                                                                              \
    X(fxmul, Number, Number a, Number b)                                                                     \
    X(fxsquare, Number, Number a)                                                                            \
    /* A Number, or "fail". */                                                                               \
    X(fxmod, Line, Number a, Number modulus)                                                                 \
    /* A Number, or "fail". */                                                                               \
    X(fxpow, Line, Number base, Number exponent, Number modulus)                                             \
    /* "first reply master send receive verdict", verdict "ok" or "refused"; */                              \
    /* the five after first "-" when the challenge is refused. */                                            \
    X(kx, Line, Bytes user, Bytes password, Bytes random, Bytes challenge, Bytes response)
