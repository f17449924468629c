"""Coalescent samples of the expansion shapes, drawn independently of the
program (stdlib only): tools/expansion-reference draws their mismatch
counts, bench/expansion-projects their sequences."""
import math


class Tree:
    def __init__(self):
        self.parent = {}
        self.time = {}
        self.next = 0

    def leaf(self, t=0.0):
        i = self.next
        self.next += 1
        self.time[i] = t
        return i

    def join(self, a, b, t):
        p = self.leaf(t)
        self.parent[a] = p
        self.parent[b] = p
        return p


def coalesce(rng, tree, lineages, t, until, rate):
    """Pairs coalesce at `rate` per pair from t until `until`; returns t."""
    while len(lineages) > 1:
        k = len(lineages)
        dt = rng.expovariate(rate * k * (k - 1) / 2)
        if t + dt >= until:
            return until
        t += dt
        a, b = rng.sample(range(k), 2)
        x, y = lineages[a], lineages[b]
        for idx in sorted((a, b), reverse=True):
            lineages.pop(idx)
        lineages.append(tree.join(x, y, t))
    return t


def mutate(rng, tree, tips, mu, sites=None, states=False):
    """Mutations at rate mu per unit time on every branch; returns the
    mismatch counts of the tips or, with states, each tip's state (under
    infinite sites an integer whose bit k is set where mutation k is)."""
    children = {}
    for c, p in tree.parent.items():
        children.setdefault(p, []).append(c)
    roots = [v for v in tree.time if v not in tree.parent]
    assert len(roots) == 1
    state = {}
    counter = [0]

    def poisson(lam):
        if lam <= 0:
            return 0
        if lam > 50:
            return max(0, int(round(rng.gauss(lam, math.sqrt(lam)))))
        L, k, p = math.exp(-lam), 0, 1.0
        while True:
            p *= rng.random()
            if p <= L:
                return k
            k += 1

    stack = [roots[0]]
    if sites is None:
        state[roots[0]] = 0
    else:
        state[roots[0]] = [0] * sites
    while stack:
        v = stack.pop()
        for c in children.get(v, []):
            m = poisson(mu * (tree.time[v] - tree.time[c]))
            if sites is None:
                s = state[v]
                for _ in range(m):
                    s |= 1 << counter[0]
                    counter[0] += 1
                state[c] = s
            else:
                s = list(state[v])
                for _ in range(m):
                    counter[0] += 1
                    s[rng.randrange(sites)] = counter[0]
                state[c] = s
            stack.append(c)
    if states:
        return [state[t] for t in tips]
    counts = []
    for i in range(len(tips)):
        for j in range(i):
            if sites is None:
                d = bin(state[tips[i]] ^ state[tips[j]]).count("1")
            else:
                d = sum(1 for a, b in zip(state[tips[i]], state[tips[j]]) if a != b)
            while len(counts) <= d:
                counts.append(0)
            counts[d] += 1
    return counts


def sample(rng, shape, states=False, size=None):
    tree = Tree()
    n = rng.choice([10, 15, 20, 25, 30, 40, 50, 60, 80, 100])
    # A size given replaces the drawn one; the draws that follow stay.
    if size is not None:
        n = size
    tips = [tree.leaf() for _ in range(n)]
    lin = list(tips)
    sites = None
    if shape in ("constant", "rflp"):
        theta = math.exp(rng.uniform(math.log(0.5), math.log(15)))
        coalesce(rng, tree, lin, 0.0, math.inf, 1.0)
        if shape == "rflp":
            sites = rng.randint(4, 16)
    elif shape == "sudden":
        theta = math.exp(rng.uniform(math.log(5), math.log(500)))
        tau = rng.uniform(1, 15)
        ratio = math.exp(rng.uniform(math.log(1e-3), math.log(0.5)))
        T = tau / theta
        t = coalesce(rng, tree, lin, 0.0, T, 1.0)
        coalesce(rng, tree, lin, T, math.inf, 1.0 / ratio)
    elif shape == "range":
        theta = math.exp(rng.uniform(math.log(0.5), math.log(20)))
        tau = rng.uniform(2, 15)
        M = math.exp(rng.uniform(math.log(0.5), math.log(50)))
        ratio = math.exp(rng.uniform(math.log(0.05), math.log(5)))
        T = tau / theta
        t = 0.0
        deme = lin
        scattered = []
        while t < T and deme:
            k = len(deme)
            crate = k * (k - 1) / 2
            mrate = k * M / 2
            dt = rng.expovariate(crate + mrate) if crate + mrate > 0 else math.inf
            if t + dt >= T:
                break
            t += dt
            if rng.random() < crate / (crate + mrate):
                a, b = rng.sample(range(k), 2)
                x, y = deme[a], deme[b]
                for idx in sorted((a, b), reverse=True):
                    deme.pop(idx)
                deme.append(tree.join(x, y, t))
            else:
                scattered.append(deme.pop(rng.randrange(k)))
        lin = deme + scattered
        coalesce(rng, tree, lin, T, math.inf, 1.0 / ratio)
    elif shape in ("twopeaks", "clades"):
        groups = 2 if shape == "twopeaks" else 3
        theta = math.exp(rng.uniform(math.log(0.5), math.log(8)))
        cuts = sorted(rng.sample(range(1, n), groups - 1))
        parts = [lin[a:b] for a, b in zip([0] + cuts, cuts + [n])]
        depth = rng.uniform(2, 12)
        roots = []
        for p in parts:
            p = list(p)
            coalesce(rng, tree, p, 0.0, math.inf, 1.0)
            roots.append(p[0])
        t = max(tree.time[r] for r in roots)
        t = max(t, depth) + rng.uniform(0, 2)
        while len(roots) > 1:
            a = roots.pop()
            b = roots.pop()
            roots.append(tree.join(a, b, t))
            t += rng.uniform(0, depth)
    elif shape == "wide":
        theta = math.exp(rng.uniform(math.log(60), math.log(300)))
        n = rng.choice([10, 20, 30, 40, 50])
        tree = Tree()
        tips = [tree.leaf() for _ in range(n)]
        lin = list(tips)
        coalesce(rng, tree, lin, 0.0, math.inf, 1.0)
    else:
        raise ValueError(shape)
    return mutate(rng, tree, tips, theta / 2, sites, states)
