// Run-wide objects of the settings and messages layer: the message object,
// the profile defaults, and the batch summary files that glbstreams.txt
// switches on (append-mode tables that collect the key numbers of many
// projects and runs).
#pragma once

#include <fstream>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "config/errors.h"
#include "core/cstring.h"
#include "core/plainfile.h"

// Defaults of a project profile's haplotype-list name and recessive allele.
extern my_string UsedHaplListDefault;
extern my_string RecessiveAlleleDefault;

// Switches of the batch summary files, 0 or 1; each name is also the text
// that turns it on in glbstreams.txt.
extern int _GENE_DIVERSITY_;
extern int _NUCLEOTIDE_COMPOSITION_;
extern int _MOLECULAR_DIVERSITY_;
extern int _MISMATCH_;
extern int _THETA_;
extern int _LINKAGE_DISEQUILIBRIUM_;
extern int _HARDY_WEINBERG_;
extern int _TAJIMA_;
extern int _FU_FS_;
extern int _EWENS_WATTERSON_;
extern int _CHAKRABORTY_;
extern int _PAIRWISE_DIST_;
extern int _AMOVA_RES_;
extern int _ALLELE_FREQS_;
extern int _DETECT_SELECTION_;

// The batch summary streams: non-null exactly when their switch was on at
// start-up. A file that failed to open, or a write that failed part-way
// (cut back), leaves its stream failed, writes to it are dropped, and the
// file is named in the log (note_unwritten_file). Other runs append to the
// same files at the same time: what a project writes to a file, its records
// (the first project that ends without fault its header block too), is its
// block, which waits and reaches the file in one piece, under the file's
// lock, at the end of the project.
using BatchStream = std::unique_ptr<std::ostream>;
extern BatchStream ofs_gen_div;
extern BatchStream ofs_nuc_comp;
extern BatchStream ofs_mol_div;
extern BatchStream ofs_mismatch;
extern BatchStream ofs_mismatch_sp3;
extern BatchStream ofs_mismatch_sp4;
extern BatchStream ofs_only_mismatch;
extern BatchStream ofs_theta;
extern BatchStream ofs_link_dis;
extern BatchStream ofs_link_dis_pro;
extern BatchStream ofs_link_dis_pro_inbreeding;
extern BatchStream ofs_distrib_LD;
extern BatchStream ofs_HW;
extern BatchStream ofs_tajima;
extern BatchStream ofs_fu_fs;
extern BatchStream ofs_ewens_watt;
extern BatchStream ofs_chakra;
extern BatchStream ofs_pairw_dist;
extern BatchStream ofs_FST_dist;
extern BatchStream ofs_varComp_dist;
extern BatchStream ofs_pairw_diffs;
extern BatchStream ofs_tau_uneq;
extern BatchStream ofs_concest;
extern BatchStream ofs_slatkins;
extern BatchStream ofs_NM_vals;
extern BatchStream ofs_amova_res;
extern BatchStream ofs_selection_res;
extern BatchStream ofs_allele_freqs;

// Folder of glbstreams.txt and of every summary file: empty (the current
// directory) or ending with its own separator.
extern my_string _batch_dir;

// Names of the distance methods: rows 0-6 by the DNA distance code of the
// settings, rows 7 and 8 the two microsatellite distances, row 9 empty.
constexpr int NUM_DISTANCE_NAMES = 10;
extern my_string DistanceNames[NUM_DISTANCE_NAMES];

// Clears the switches, takes `dir` as the batch folder and turns on every
// switch named in glbstreams.txt there (line 1 is a title; lines 2 to 201
// are searched, case-blind).
void read_global_flags(const char* dir);

// Points _AOS_ at the log of E, fills DistanceNames, and opens in append
// mode the files of every switch that is on, each with its header block.
void initialize_velmora_global_objects();

// The block waiting in every open summary stream (the header block with
// the first), as parts for AppendTogether, in the one order of the files
// that every run takes. Streams of another kind are flushed.
std::vector<AppendPart> waiting_batch_parts();

// The waiting blocks reached their files: each stream starts afresh,
// without its header block.
void batch_blocks_written();

// Appends the block waiting in every open summary stream, all or none
// (AppendTogether). False, with the file that failed named in the log, when
// one cannot be written whole: nothing of them is kept then.
bool write_waiting_batch_lines();

// The batch files switched on that could not be opened when the run
// began (a folder at the name, a read-only file): no project of the run can
// write its block there.
std::vector<std::string> refused_batch_files();

// Drops the block waiting in every open summary stream: a project that
// failed adds nothing to them. The header blocks wait for the next project.
void drop_waiting_batch_lines();

// Closes and releases every open summary stream and clears the batch
// folder; what still waits is dropped.
void close_all_global_streams();

// While it lives, every open summary stream but `kept` is held aside, so
// that what is written to them meanwhile is dropped, as when a switch is
// off; each comes back as it was, its waiting lines with it.
class HeldBatchStreams {
public:
  explicit HeldBatchStreams(const BatchStream* kept = nullptr);
  ~HeldBatchStreams();
  HeldBatchStreams(const HeldBatchStreams&) = delete;
  HeldBatchStreams& operator=(const HeldBatchStreams&) = delete;

private:
  std::vector<std::pair<BatchStream*, BatchStream>> held_;
};
