// Minimum spanning tree between OTUs by Prim's algorithm, the alternative
// links of equal length that extend it into a minimum spanning network, and
// the tree in Newick notation inside a NEXUS trees block.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/recmat.h"

class Haplo_DB;

// One node of the binary printing tree: leaves carry the OTUs, an internal
// node the OTU of its left line and the length of the link to the OTU that
// heads its right sub-tree. A node owns its children. Every walk uses an
// explicit stack: a chain of OTUs makes the tree as deep as the OTUs are many.
class TListElem {
public:
  TListElem(TListElem* parent, int otu);
  TListElem(const TListElem&) = delete;
  TListElem& operator=(const TListElem&) = delete;
  // Frees the sub-tree without recursion.
  ~TListElem();

  // Splits the first leaf of parentOtu (pre-order, left before right) into
  // the leaves parentOtu and sonOtu, the node taking `length`.
  void AddSon(int parentOtu, int sonOtu, double length, bool& found);
  // Undirected depth-first search (left, right, parent) for `target`; on
  // the way back every node of the search chain compares its length.
  // `touched` (when given) collects the nodes whose visit flags were set.
  void FindSecondOTU(int target, double length, bool& found, bool& match,
                     std::vector<TListElem*>* touched = nullptr);
  // Finds the first node of a or b and searches from there for the other.
  void CheckGivenLinkLength(int a, int b, double length, bool& started, bool& match,
                            std::vector<TListElem*>* touched = nullptr);
  // Clears the three visit flags of this node and of its whole sub-tree.
  void ResetAllFlags();
  void print_tree_structure(std::ostream& os, const Haplo_DB& labels) const;
  void print_tree_structure(std::ostream& os, const MY_TIArrayAsVector<PHaploDef>& labels) const;
  // The same with labels given by a function of the OTU number.
  void print_tree_structure(std::ostream& os, const std::function<void(std::ostream&, int)>& label) const;

  TListElem* parent = nullptr;
  std::unique_ptr<TListElem> left;
  std::unique_ptr<TListElem> right;
  int otu = 0;
  double length = 0.0;
  bool parentVisited = false;
  bool leftVisited = false;
  bool rightVisited = false;

private:
  bool is_leaf() const { return !left && !right; }
};

class TMinSpaNet {
public:
  explicit TMinSpaNet(RectMat* matrix);
  TMinSpaNet(const TMinSpaNet&) = delete;
  TMinSpaNet& operator=(const TMinSpaNet&) = delete;
  ~TMinSpaNet();

  // Builds the tree links, the printing tree and the alternative lists; 1.
  int MakeNetwork();
  void printMST(std::ostream& os, const char* name, const Haplo_DB& labels);
  void printMST(std::ostream& os, const char* name, const MY_TIArrayAsVector<PHaploDef>& labels);
  void printMST(std::ostream& os, const char* name, const std::function<void(std::ostream&, int)>& label);
  // The tree links numbered from 1 with their lengths and matrix distances.
  void PrintNetwork(std::ostream& os);

  // Number of OTUs of the matrix.
  int size() const;
  // d(i, j): the lower-triangle (or diagonal) element.
  double distance(int i, int j) const;

  MY_TArrayAsVector<int> otu1;
  MY_TArrayAsVector<int> otu2;
  MY_TArrayAsVector<double> linkLength;
  std::vector<std::vector<int>> alternativeLinks;  // one list per OTU
  RectMat* distances = nullptr;                    // not owned
  std::unique_ptr<TListElem> root;

private:
  void add_alternative_links();
};

// The driver block shared by the sample and the project reports: banner,
// tree link table, NEXUS block (`nexus`), and the alternative links, ids
// `width` wide. The sample report leaves one more empty line before the
// NEXUS heading than the project report.
void write_spanning_network(std::ostream& os, TMinSpaNet& net, int width,
                            const std::function<std::string(int)>& id,
                            const std::function<void(std::ostream&)>& nexus, bool sampleLayout);

// Lets the per-sample distance report print the spanning network.
void install_spanning_tree_writer();
