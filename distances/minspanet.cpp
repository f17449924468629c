// Minimum spanning tree (Prim 1957) and network (Excoffier & Smouse 1994).
#include "distances/minspanet.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "config/references.h"
#include "core/report.h"
#include "input/hapdef.h"
#include "input/hapldb.h"
#include "population/popgen.h"

namespace {

// Walks the tree in preorder with its own stack, so a long chain of nodes cannot exhaust the call
// stack. The right child is pushed first because the stack is last in, first out, which makes the
// left side come up first. The children are read after the visit, so `visit` must leave the node
// alive.
template <class Visit>
void for_each_node(TListElem* top, Visit visit) {
  std::vector<TListElem*> stack{top};
  while (!stack.empty()) {
    TListElem* x = stack.back();
    stack.pop_back();
    visit(*x);
    if (x->right) stack.push_back(x->right.get());
    if (x->left) stack.push_back(x->left.get());
  }
}

}  // namespace

// ---------------------------------------------------------------- printing tree

TListElem::TListElem(TListElem* parentNode, int otuNumber) : parent(parentNode), otu(otuNumber) {}

// Frees the tree without recursion. Children are moved out of a node before it is destroyed, so
// its own destructor finds nothing left to do. Letting the nested unique_ptr members do the work
// would recurse once per level, and a tree can be nearly as deep as it has OTUs.
TListElem::~TListElem() {
  std::vector<std::unique_ptr<TListElem>> pending;
  if (left) pending.push_back(std::move(left));
  if (right) pending.push_back(std::move(right));
  while (!pending.empty()) {
    std::unique_ptr<TListElem> node = std::move(pending.back());
    pending.pop_back();
    if (node->left) pending.push_back(std::move(node->left));
    if (node->right) pending.push_back(std::move(node->right));
  }  // each node dies childless
}

// Splits the leaf of `parentOtu` in two: the left child keeps that OTU, the right one becomes
// `sonOtu`, and the old leaf turns into an inner node holding the link length. Adding (0, 2, 1.5)
// and then (0, 1, 2.0) to a lone root 0 gives a root of length 1.5 with leaf 2 on its right and,
// on its left, an inner node 0 of length 2.0 over leaves 0 and 1. `found` must be false on entry
// and stays false when the parent is not in the tree.
void TListElem::AddSon(int parentOtu, int sonOtu, double linkLen, bool& found) {
  std::vector<TListElem*> stack{this};
  while (!stack.empty() && !found) {
    TListElem* x = stack.back();
    stack.pop_back();
    if (x->otu == parentOtu) {
      if (x->is_leaf()) {
        try {
          x->left = std::make_unique<TListElem>(x, x->otu);
          x->right = std::make_unique<TListElem>(x, sonOtu);
        } catch (const std::bad_alloc&) {
          // Dropping both children leaves x a leaf again, so a failed split does not leave a node
          // with a single child.
          x->left.reset();
          x->right.reset();
          report(MEMORY, my_string("TListElem::AddSon"), 0);
          throw ExceptionType();
        }
        x->length = linkLen;
        found = true;
      } else if (x->left) {
        // An inner node has the same OTU as its left child, so following the left side ends at the
        // one leaf that can still be split.
        stack.push_back(x->left.get());  // down its own line only
      }
      continue;
    }
    if (x->right) stack.push_back(x->right.get());
    if (x->left) stack.push_back(x->left.get());
  }
}

// Walks the tree as an undirected graph from this node, trying left, right and then parent, until
// it meets `target`. The frames still on the stack at that moment form the way back; as they
// unwind, `match` is set if one of those nodes has exactly the length `linkLen`. The visited flags
// stop a step from being taken twice and remain set afterwards, so they have to be cleared before
// another search. `touched` receives a node once for each flag set on it, so the same node can
// appear more than once.
void TListElem::FindSecondOTU(int target, double linkLen, bool& found, bool& match,
                              std::vector<TListElem*>* touched) {
  struct Frame {
    TListElem* x;
    int stage;
  };
  std::vector<Frame> stack{{this, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    TListElem* x = f.x;
    switch (f.stage) {
      case 0:
        if (x->otu == target) {
          if (found && x->length == linkLen) match = true;
          found = true;
          stack.pop_back();
          continue;
        }
        // The stage is advanced before the push, because growing the vector may move the frames
        // and leave `f` dangling.
        f.stage = 1;
        if (!found && x->left && !x->leftVisited) {
          x->leftVisited = true;
          if (touched) touched->push_back(x);
          stack.push_back({x->left.get(), 0});
        }
        continue;
      case 1:
        f.stage = 2;
        if (!found && x->right && !x->rightVisited) {
          x->rightVisited = true;
          if (touched) touched->push_back(x);
          stack.push_back({x->right.get(), 0});
        }
        continue;
      case 2:
        f.stage = 3;
        if (!found && x->parent && !x->parentVisited) {
          x->parentVisited = true;
          if (touched) touched->push_back(x);
          stack.push_back({x->parent, 0});
        }
        continue;
      default:
        // Reached once the node's three directions are done or skipped. With `found` set, this
        // node lies on the way to the target, so its length counts.
        if (found && x->length == linkLen) match = true;
        stack.pop_back();
    }
  }
}

// Goes down from this node to the first one that carries OTU a or b, then searches from there for
// the other one. `started` makes sure that the search runs at most once, and a caller passing it
// as true gets no walk at all. If `match` is already true on entry, the search starts at this node
// whatever its OTU.
void TListElem::CheckGivenLinkLength(int a, int b, double linkLen, bool& started, bool& match,
                                     std::vector<TListElem*>* touched) {
  // Items: a node to apply the operation to, or the right-child step of a
  // node whose left side has been done (match may have changed meanwhile).
  struct Item {
    TListElem* x;
    bool rightStep;
  };
  auto is_end = [a, b](const TListElem* n) { return n->otu == a || n->otu == b; };
  auto search_from = [&](TListElem* n) {
    if (started) return;
    started = true;
    bool found = false;
    n->FindSecondOTU(n->otu == a ? b : a, linkLen, found, match, touched);
  };
  std::vector<Item> stack{{this, false}};
  // Once the search has run, the rest of the walk changes nothing.
  while (!stack.empty() && !started) {
    const Item item = stack.back();
    stack.pop_back();
    TListElem* x = item.x;
    if (item.rightStep) {
      TListElem* z = x->right.get();
      if (!z) continue;
      if (is_end(z) || match) {
        search_from(z);
        continue;
      }
      if (z->right) stack.push_back({z->right.get(), false});
      if (z->left) stack.push_back({z->left.get(), false});
      continue;
    }
    if (is_end(x) || match) {
      search_from(x);
      continue;
    }
    // Pushed beneath the left child's own children, so the right side is looked at after the whole
    // left side is done.
    stack.push_back({x, true});
    if (TListElem* y = x->left.get()) {
      if (is_end(y)) {
        search_from(y);
      } else {
        // The left child has just been tested, so its children are queued in its place.
        if (y->right) stack.push_back({y->right.get(), false});
        if (y->left) stack.push_back({y->left.get(), false});
      }
    }
  }
}

// Clears this node and those below it, not its ancestors; call it on the root to clear a whole
// tree.
void TListElem::ResetAllFlags() {
  for_each_node(this, [](TListElem& n) { n.parentVisited = n.leftVisited = n.rightVisited = false; });
}

// Writes the tree in nested parentheses, with labels at the leaves. A node's branch length is held
// by its parent: the child that repeats the parent's OTU gets 0, the other one the parent's
// length. With root 0 joined to 2 at 1.5 and then to 1 at 2, the result is ((0:0, 1:2):0, 2:1.5);
// before number formatting.
void TListElem::print_tree_structure(std::ostream& os, const std::function<void(std::ostream&, int)>& label) const {
  struct Frame {
    const TListElem* x;
    int stage;
  };
  std::vector<Frame> stack{{this, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const TListElem* x = f.x;
    const bool both = x->left && x->right;
    switch (f.stage) {
      case 0:
        f.stage = 1;
        if (x->left) {
          if (both) os << "(";
          stack.push_back({x->left.get(), 0});
        } else if (x->is_leaf()) {
          label(os, x->otu);
        }
        continue;
      case 1:
        if (both) os << ", ";
        f.stage = 2;
        if (x->right) stack.push_back({x->right.get(), 0});
        continue;
      default:
        if (both) os << ")";
        if (!x->parent)
          os << ";\n";
        else if (x->parent->otu == x->otu)
          os << ":" << "0";
        else
          os << ":" << x->parent->length;
        stack.pop_back();
    }
  }
}

void TListElem::print_tree_structure(std::ostream& os, const Haplo_DB& labels) const {
  print_tree_structure(os, [&labels](std::ostream& o, int i) { o << labels[i]->id; });
}

void TListElem::print_tree_structure(std::ostream& os, const MY_TIArrayAsVector<PHaploDef>& labels) const {
  print_tree_structure(os, [&labels](std::ostream& o, int i) {
    // An entry without a definition leaves its label blank but keeps its place and branch length
    // in the tree.
    if (labels[i]->def) o << labels[i]->def->id;
  });
}

// ---------------------------------------------------------------- network

TMinSpaNet::TMinSpaNet(RectMat* matrix) : otu1(1, 10), otu2(1, 10), linkLength(1, 10), distances(matrix) {}

TMinSpaNet::~TMinSpaNet() = default;

// A missing matrix counts as zero OTUs, and that keeps the loops over OTUs from reaching
// distance(), which does not test the pointer.
int TMinSpaNet::size() const {
  return distances ? std::min(distances->nRows, distances->nCols) : 0;
}

double TMinSpaNet::distance(int i, int j) const {
  const RectMat& m = *distances;
  // The larger index is used as the row, so just the lower triangle and the diagonal are read: (2,
  // 5) and (5, 2) both give row 5, column 2.
  return m(std::max(i, j), std::min(i, j));
}

// Prim's algorithm from OTU 0. `key[v]` is the shortest distance seen from v to the tree and
// `treeParent[v]` the OTU it was measured from. The links are stored in joining order, so the
// parent of a new link is already in the printing tree when AddSon looks for it. Always returns 1.
int TMinSpaNet::MakeNetwork() {
  const int n = size();
  otu1.Reallocate(n);
  otu2.Reallocate(n);
  linkLength.Reallocate(n);
  std::vector<double> key(static_cast<std::size_t>(n), 3.4028234663852886e38);
  std::vector<int> treeParent(static_cast<std::size_t>(n), 0);
  std::vector<int> pool(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) pool[i] = i;
  alternativeLinks.assign(static_cast<std::size_t>(n), {});
  root = std::make_unique<TListElem>(nullptr, 0);

  int pos = 0;
  for (int m = 1; m < n; ++m) {
    const int u = pool[pos];
    // The gap left by the OTU that joined last is filled with pool[m - 1], so the waiting OTUs are
    // those from position m on. With pool {0, 1, 2, 3} and 3 joining first, the next round has u =
    // 3 and moves 1 into the last place, leaving 2 and 1 to wait.
    pool[pos] = pool[m - 1];
    double best = key[pool[m]];
    int bestPos = m;
    for (int k = m; k < n; ++k) {
      const int v = pool[k];
      const double d = distance(u, v);
      // Distances from u alone can have shortened a key, so one pass over the waiting OTUs is
      // enough. The strict comparison keeps the earlier parent on a tie.
      if (d < key[v]) {
        key[v] = d;
        treeParent[v] = u;
      }
      if (key[v] < best) {
        best = key[v];
        bestPos = k;
      }
    }
    const int v = pool[bestPos];
    // otu1 is the end already in the tree and otu2 the newcomer; add_alternative_links relies on
    // this order to know by which link an OTU joined.
    otu1.Add(treeParent[v]);
    otu2.Add(v);
    linkLength.Add(best);
    bool found = false;
    root->AddSon(treeParent[v], v, best, found);
    if (!found) report(WARNING, my_string("TMinSpaNet::MakeNetwork()"), 204);
    pos = bestPos;
  }
  add_alternative_links();
  return 1;
}

// A link (a, b) lies on some minimum spanning tree exactly when its length
// equals the longest link on the tree path between a and b (no shorter one
// can exist there): the union of all minimum trees is the tree and these.
// Each is listed once, in increasing order: by the OTU whose own tree link
// (the one it joined by) is as long, by the lower-numbered one when both or
// neither are.
void TMinSpaNet::add_alternative_links() {
  const int n = size();
  const auto at = [](int i) { return static_cast<std::size_t>(i); };
  std::vector<std::vector<std::pair<int, double>>> adjacent(at(n));
  // OTU 0 starts the tree and joins by no link, so it keeps -1.
  std::vector<double> joinedBy(at(n), -1.0);
  for (long i = 0; i < linkLength.count(); ++i) {
    adjacent[at(otu1[i])].emplace_back(otu2[i], linkLength[i]);
    adjacent[at(otu2[i])].emplace_back(otu1[i], linkLength[i]);
    joinedBy[at(otu2[i])] = linkLength[i];
  }
  std::vector<double> longest(at(n));
  std::vector<int> before(at(n));
  std::vector<int> stack;
  for (int a = 0; a < n; ++a) {
    // Longest link on the path from a to every OTU of the tree.
    std::fill(before.begin(), before.end(), -1);
    // `before` is both the predecessor on the path and the visited mark; the start points to
    // itself so that the walk does not come back to it.
    before[at(a)] = a;
    longest[at(a)] = 0.0;
    stack.assign(1, a);
    while (!stack.empty()) {
      const int x = stack.back();
      stack.pop_back();
      for (const auto& [y, length] : adjacent[at(x)]) {
        if (before[at(y)] >= 0) continue;
        before[at(y)] = x;
        longest[at(y)] = std::max(longest[at(x)], length);
        stack.push_back(y);
      }
    }
    for (int b = a + 1; b < n; ++b) {
      // Tree links are the tree's, not alternatives.
      if (before[at(b)] == a || before[at(b)] < 0) continue;
      const double d = distance(a, b);
      // Exact equality is intended: both sides come from the same matrix, and the longest link is
      // picked by max, without arithmetic that could round it.
      if (d != longest[at(b)]) continue;
      // With links 0-1 of 1 and 0-2 of 2, and a distance of 2 between 1 and 2, OTU 2 joined at 2
      // and OTU 1 at 1, so the alternative is listed under 2. Were all three distances 1, it would
      // go under 1.
      const bool byB = joinedBy[at(b)] == d && joinedBy[at(a)] != d;
      alternativeLinks[at(byB ? b : a)].push_back(byB ? a : b);
    }
  }
  for (std::vector<int>& list : alternativeLinks) std::sort(list.begin(), list.end());
}

// Needs MakeNetwork first; without a root the header and the end line are written with no tree
// between them. Spaces and tabs are dropped from the name, so "Pop 1" becomes "Pop1_MST". A null
// or overlong name leaves just "_MST".
void TMinSpaNet::printMST(std::ostream& os, const char* name, const std::function<void(std::ostream&, int)>& label) {
  std::string tree;
  if (name && std::strlen(name) < 1001100)
    for (const char* c = name; *c; ++c)
      if (*c != ' ' && *c != '\t') tree += *c;
  os << "#NEXUS\n"
     << "begin trees;  [NEXUS Treefile section generated by Velmora]\n"
     << "tree " << tree << "_MST = [&amp;U] ";
  if (root) root->print_tree_structure(os, label);
  os << "end;\n" << std::endl;
}

void TMinSpaNet::printMST(std::ostream& os, const char* name, const Haplo_DB& labels) {
  printMST(os, name, [&labels](std::ostream& o, int i) { o << labels[i]->id; });
}

void TMinSpaNet::printMST(std::ostream& os, const char* name, const MY_TIArrayAsVector<PHaploDef>& labels) {
  printMST(os, name, [&labels](std::ostream& o, int i) {
    if (labels[i]->def) o << labels[i]->def->id;
  });
}

// Shows OTUs by number, counted from 1, while the stored indices count from 0. The last column is
// read again from the matrix, so the matrix must still exist here.
void TMinSpaNet::PrintNetwork(std::ostream& os) {
  os << "\n\nMinimum spanning tree between " << size() << " OTUs"
     << "\n\n     OTU 1     OTU 2   Connection length   Original Distance"
     << "\n     =====     =====   =================   =================\n";
  os << std::fixed << std::setprecision(5);
  for (long i = 0; i < linkLength.count(); ++i)
    os << std::setw(10) << otu1[i] + 1 << std::setw(10) << otu2[i] + 1 << std::setw(18) << linkLength[i]
       << std::setw(20) << distance(otu1[i], otu2[i]) << "\n";
}

// ---------------------------------------------------------------- report block

void write_spanning_network(std::ostream& os, TMinSpaNet& net, int w, const std::function<std::string(int)>& id,
                            const std::function<void(std::ostream&)>& nexus, bool sampleLayout) {
  const std::string eq43(43, '='), dash43(43, '-'), eq67(67, '=');
  os << "\n\n" << eq43 << "\n"
     << "MINIMUM SPANNING TREE between " << std::setw(8) << net.size() << " OTUs\n"
     << eq43 << "\n";
  write_references(os, RefKeys::MinimumSpanningTree);
  os << "\n";
  // Names are right-aligned in w characters and followed by two spaces. With w = 10, five blanks
  // and the seven characters of "OTU 1  " fill the same 12 columns.
  os << std::setw(w - 5) << "" << "OTU 1  " << std::setw(w - 5) << "" << "OTU 2  " << "  Connection length\n"
     << std::setw(w + 2) << "=====  " << std::setw(w) << "=====" << "    =================\n";
  // This format stays on the stream, so it also governs the branch lengths written by `nexus` and
  // the distances in the list of alternatives.
  os << std::fixed << std::setprecision(5);
  for (long i = 0; i < net.linkLength.count(); ++i)
    os << std::setw(w) << id(net.otu1[i]) << "  " << std::setw(w) << id(net.otu2[i]) << "  " << std::setw(18)
       << net.linkLength[i] << "\n";
  if (sampleLayout) os << std::endl;
  os << "\n" << dash43 << "\n" << "NEXUS notation for MST" << "\n" << dash43 << "\n\n";
  nexus(os);
  os << std::endl;
  os << "\n\n" << eq67 << "\n"
     << "Alternative connections between OTUs\n"
     << "to extend the minimum spanning tree into a MINIMUM SPANNING NETWORK\n"
     << eq67 << "\n\n"
     << std::setw(w - 3) << "" << "OTU" << std::setw(30) << "List of alternative links\n"
     << std::setw(w) << "===" << std::setw(30) << "=========================\n";
  os << std::showpoint;
  for (int m = 0; m < static_cast<int>(net.alternativeLinks.size()); ++m) {
    // An alternative link is stored under one of its two OTUs, so an OTU without a row here may
    // still appear in another one's list.
    if (net.alternativeLinks[m].empty()) continue;
    os << std::setw(w) << id(m);
    for (int o : net.alternativeLinks[m]) os << std::setw(w + 1) << id(o) << " (" << net.distance(m, o) << ") ";
    os << "\n";
  }
  os << std::noshowpoint << "\n" << std::endl;
}

namespace {

// The network reads the sample's own matrix through a pointer, and index i means both matrix row i
// and haplotype i, so the two must be in the same order. MakeNetwork has to come before the
// writer, which prints the stored links and does not compute them.
void sample_spanning_network(std::ostream& os, PopGenetics& sample, int w) {
  TMinSpaNet net(sample.distMatrix.get());
  net.MakeNetwork();
  const auto& list = sample.haplotypes;
  auto id = [&list](int i) {
    std::ostringstream s;
    if (list[i]->def) s << list[i]->def->id;
    return s.str();
  };
  const std::string name = [&] {
    std::ostringstream s;
    s << sample.name;
    return s.str();
  }();
  write_spanning_network(os, net, w, id, [&](std::ostream& o) { net.printMST(o, name.c_str(), list); }, true);
}

}  // namespace

// The writer is local to this file, so this assignment is what makes it callable from elsewhere;
// it must run before a spanning tree is asked for through that pointer.
void install_spanning_tree_writer() { PopGenetics::spanningTreeWriter = &sample_spanning_network; }
