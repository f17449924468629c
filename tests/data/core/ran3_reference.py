#!/usr/bin/env python3
"""Independent reference for the subtractive uniform generator.

Written from the generator's definition (lag table of 55, lag 31, modulus
1e9, seed constant 161803398, four warm-up passes) to give the expected draws
pinned in tests/core/random_test.cpp. Prints the first draws after a seed as
integers (the draw times 1e9) and as decimals.
"""
import sys

MBIG = 1000000000
MSEED = 161803398


class Subtractive:
    def __init__(self, seed):
        # seed is the (negative) restart value; |seed| <= MSEED.
        mj = (MSEED - abs(seed)) % MBIG
        ma = [0] * 56
        ma[55] = mj
        mk = 1
        for i in range(1, 55):
            ii = (21 * i) % 55
            ma[ii] = mk
            mk = mj - mk
            if mk < 0:
                mk += MBIG
            mj = ma[ii]
        for _ in range(4):
            for i in range(1, 56):
                ma[i] -= ma[1 + (i + 30) % 55]
                if ma[i] < 0:
                    ma[i] += MBIG
        self.ma = ma
        self.inext = 0
        self.inextp = 31

    def next_int(self):
        self.inext = 1 if self.inext == 55 else self.inext + 1
        self.inextp = 1 if self.inextp == 55 else self.inextp + 1
        mj = self.ma[self.inext] - self.ma[self.inextp]
        if mj < 0:
            mj += MBIG
        self.ma[self.inext] = mj
        return mj


if __name__ == "__main__":
    seed = int(sys.argv[1]) if len(sys.argv) > 1 else -1
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    g = Subtractive(seed)
    for _ in range(count):
        v = g.next_int()
        print(v, repr(v * 1e-9))


# ---- Deviates, written from their definitions, for the draw-order test ----
import math
import struct


def f32(x):
    """Rounds to single precision."""
    return struct.unpack("f", struct.pack("f", x))[0]


def lngamma(x):
    cof = [76.18009172947146, -86.50532032941678, 24.01409824083091,
           -1.231739572450155, 0.1208650973866179e-2, -0.5395239384953e-5]
    y = x
    tmp = x + 5.5
    tmp -= (x + 0.5) * math.log(tmp)
    ser = 1.000000000190015
    for c in cof:
        y += 1
        ser += c / y
    return -tmp + math.log(2.5066282746310007 * ser / x)


def deviates(seed):
    g = Subtractive(seed)
    U = lambda: g.next_int() * 1e-9
    out = {}
    U()  # the draw made by the restart itself
    out["expdev(0.05)"] = int(math.log(1 - U()) / math.log(0.95))
    out["geometric(0.9)"] = math.floor(math.log(U()) / math.log(0.9))
    x = 1.0
    for _ in range(3):
        x *= U()
    out["igamma_dev(3)"] = repr(-math.log(x))
    out["bootstrap_index(5)"] = [int(U() * 5) for _ in range(5)]
    out["rand_long(10)"] = int(U() * 10)
    # poidev(3.5): product of uniforms in single precision until <= exp(-3.5)
    gg = f32(math.exp(-f32(3.5)))
    em, t = -1, f32(1.0)
    while True:
        em += 1
        t = f32(t * U())
        if not t > gg:
            break
    out["poidev(3.5)"] = em
    # igamma_dev(8): rejection
    ia = 8
    while True:
        while True:
            while True:
                w1 = 2.0 * U() - 1.0
                w2 = 2.0 * U() - 1.0
                if not (w1 * w1 + w2 * w2 > 1.0 or w1 == 0.0):
                    break
            y = w2 / w1
            am = ia - 1
            s = math.sqrt(2.0 * am + 1.0)
            xx = s * y + am
            if not xx <= 0.0:
                break
        e = (1.0 + y * y) * math.exp(am * math.log(xx / am) - s * y)
        if not U() > e:
            break
    out["igamma_dev(8)"] = repr(xx)
    # gamma_dev(2.5): order 2 by product, then the fractional 0.5
    whole = -math.log(U() * U())
    f = 0.5
    E = 2.718281828459
    b = (f + E) / E
    while True:
        p = U() * b
        if p > 1.0:
            xf = -math.log((b - p) / f)
            if U() <= xf ** (f - 1.0):
                break
        else:
            xf = p ** (1.0 / f)
            if U() <= math.exp(-xf):
                break
    out["gamma_dev(2.5)"] = repr(whole + xf)
    # poidev(20): rejection with a Lorentzian envelope, single precision
    xm = f32(20.0)
    sq = f32(math.sqrt(2.0 * xm))
    alxm = f32(math.log(xm))
    gq = f32(f32(xm * alxm) - lngamma(xm + 1.0))
    while True:
        while True:
            y = f32(math.tan(3.141592654 * U()))
            em = f32(f32(sq * y) + xm)
            if not em < 0.0:
                break
        em = math.floor(em)
        t = f32(0.9 * (1.0 + f32(y * y)) * math.exp(f32(em * alxm) - lngamma(em + 1.0) - gq))
        if not U() > t:
            break
    out["poidev(20)"] = em
    out["next"] = U()
    return out


if __name__ == "__main__" and len(sys.argv) > 3 and sys.argv[3] == "deviates":
    for k, v in deviates(int(sys.argv[1])).items():
        print(k, v)
