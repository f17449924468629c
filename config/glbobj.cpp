// Run-wide objects built before the entry point, in this order, and
// destroyed in reverse order at exit.
#include "config/glbobj.h"

#include <cstring>
#include <string>

#include "config/sumstat.h"
#include "core/plainfile.h"
#include "core/stop_removal.h"

// Defined first, so it is built before the objects below and destroyed after them: a report made
// from one of their constructors or destructors still finds a live reporter. No log is open at
// start-up, so such an early report leaves no line.
Errors E;
TSumStat SumStat;
my_string UsedHaplListDefault("NONE");
my_string RecessiveAlleleDefault("null");

// Each switch is 0 or 1, set by read_global_flags() and consulted by
// initialize_velmora_global_objects(). Turning one on after that opens no file.
int _GENE_DIVERSITY_ = 0;
int _NUCLEOTIDE_COMPOSITION_ = 0;
int _MOLECULAR_DIVERSITY_ = 0;
int _MISMATCH_ = 0;
int _THETA_ = 0;
int _LINKAGE_DISEQUILIBRIUM_ = 0;
int _HARDY_WEINBERG_ = 0;
int _TAJIMA_ = 0;
int _FU_FS_ = 0;
int _EWENS_WATTERSON_ = 0;
int _CHAKRABORTY_ = 0;
int _PAIRWISE_DIST_ = 0;
int _AMOVA_RES_ = 0;
int _ALLELE_FREQS_ = 0;
int _DETECT_SELECTION_ = 0;

// Owning pointers, empty until initialize_velmora_global_objects() fills those whose switch is on.
// Code that writes a batch line has to test its stream first.
BatchStream ofs_gen_div;
BatchStream ofs_nuc_comp;
BatchStream ofs_mol_div;
BatchStream ofs_mismatch;
BatchStream ofs_mismatch_sp3;
BatchStream ofs_mismatch_sp4;
BatchStream ofs_only_mismatch;
BatchStream ofs_theta;
BatchStream ofs_link_dis;
BatchStream ofs_link_dis_pro;
BatchStream ofs_link_dis_pro_inbreeding;
BatchStream ofs_distrib_LD;
BatchStream ofs_HW;
BatchStream ofs_tajima;
BatchStream ofs_fu_fs;
BatchStream ofs_ewens_watt;
BatchStream ofs_chakra;
BatchStream ofs_pairw_dist;
BatchStream ofs_FST_dist;
BatchStream ofs_varComp_dist;
BatchStream ofs_pairw_diffs;
BatchStream ofs_tau_uneq;
BatchStream ofs_concest;
BatchStream ofs_slatkins;
BatchStream ofs_NM_vals;
BatchStream ofs_amova_res;
BatchStream ofs_selection_res;
BatchStream ofs_allele_freqs;

// Put in front of file names with no separator added, so it must be empty or end in one: "runs/"
// gives "runs/hw.sum", whereas "runs" would give "runshw.sum".
my_string _batch_dir;
my_string DistanceNames[NUM_DISTANCE_NAMES];

namespace {

const char* const kFlagFile = "glbstreams.txt";
// With the title, the lines up to the 201st of the file are read; a switch named further down
// stays off.
constexpr int kFlagLinesRead = 200;  // after the title line

struct BatchSwitch {
  const char* name;
  int* flag;
};

// Names are searched for in a line already turned to upper case, so an entry with a lower-case
// letter would not match. The name's presence alone turns the switch on, whatever else the line
// holds. No name here is part of another, so one cannot set a second by accident.
const BatchSwitch kSwitches[] = {
    {"_GENE_DIVERSITY_", &_GENE_DIVERSITY_},
    {"_NUCLEOTIDE_COMPOSITION_", &_NUCLEOTIDE_COMPOSITION_},
    {"_MOLECULAR_DIVERSITY_", &_MOLECULAR_DIVERSITY_},
    {"_MISMATCH_", &_MISMATCH_},
    {"_THETA_", &_THETA_},
    {"_LINKAGE_DISEQUILIBRIUM_", &_LINKAGE_DISEQUILIBRIUM_},
    {"_HARDY_WEINBERG_", &_HARDY_WEINBERG_},
    {"_TAJIMA_", &_TAJIMA_},
    {"_FU_FS_", &_FU_FS_},
    {"_EWENS_WATTERSON_", &_EWENS_WATTERSON_},
    {"_CHAKRABORTY_", &_CHAKRABORTY_},
    {"_PAIRWISE_DIST_", &_PAIRWISE_DIST_},
    {"_AMOVA_RES_", &_AMOVA_RES_},
    {"_ALLELE_FREQS_", &_ALLELE_FREQS_},
    {"_DETECT_SELECTION_", &_DETECT_SELECTION_},
};

// How a file's header block is written. It heads the run's block and
// reaches the file with it, so that a run's block stays together among
// those of runs appending at the same time.
enum class Head {
  Banner,         // banner, header text, line feed
  BannerNoText,   // banner and a line feed
  TextOnly,       // header text alone
};

// Ties one output file to its switch and its stream, both of which are globals above and not owned
// here. Several files can share a switch: _PAIRWISE_DIST_ alone opens eight.
struct BatchFile {
  int* flag;
  const char* file;
  BatchStream* stream;
  Head head;
  // With Head::Banner the line feed after the text is added when it is written; a Head::TextOnly
  // text has to bring its own. Head::BannerNoText ignores this field.
  const char* text;
};

// In the order the files are opened.
const BatchFile kFiles[] = {
    {&_GENE_DIVERSITY_, "gen_div.sum", &ofs_gen_div, Head::Banner,
     "Gene diversity indices:\n"
     "file_name\tpop_name\tnb_gene_copies\tnb_haplotypes\t[orig_nb_haplotypes]\tnum_loci\t"
     "_nb_usable_loci\t_nb_pol_sites\tgene_diversity"},
    {&_NUCLEOTIDE_COMPOSITION_, "nucl_comp.sum", &ofs_nuc_comp, Head::Banner,
     "Nucleotide composition\n"
     "file_name\tpop_name\tC\tT\tA\tG\tsum(CTAG)"},
    {&_MOLECULAR_DIVERSITY_, "mold_div.sum", &ofs_mol_div, Head::Banner,
     "Molecular diversity indices\n"
     "file_name\tpop_name\tindel_w\tts_w\ttv_w\tmiss_lev\t#ts_s\t#tv_s\t#subs_s\t#del_s\t"
     "#pol_s\t#nucl_s\t#usa_loci\tdist_met\tgamma_a\tmol_div\tnucl_div"},
    {&_MISMATCH_, "mismatch.sum", &ofs_mismatch, Head::Banner,
     "Mismatch distribution\n"
     "file_name\tpop_name\tDistance\tgamma_a\tmean\tvariance\ttheta0\ttau\ttheta1\t"
     "Mismatch distribution starting from the zero difference class"},
    {&_MISMATCH_, "mismatch_sp3.sum", &ofs_mismatch_sp3, Head::Banner,
     "Mismatch distribution\n"
     "file_name\tpop_name\tDistance\tgamma_a\tmean\tvariance\ttheta0\ttau\ttheta\tM\t"
     "Mismatch distribution starting from the zero difference class"},
    {&_MISMATCH_, "mismatch_sp4.sum", &ofs_mismatch_sp4, Head::Banner,
     "Mismatch distribution\n"
     "file_name\tpop_name\tDistance\tgamma_a\tmean\tvariance\ttheta0\ttau\ttheta\tM\t"
     "Mismatch distribution starting from the zero difference class"},
    {&_MISMATCH_, "only_mismatch_sp.txt", &ofs_only_mismatch, Head::TextOnly,
     "Mismatch distributions\n"},
    {&_THETA_, "theta.sum", &ofs_theta, Head::Banner, "\tfile_name"},
    {&_LINKAGE_DISEQUILIBRIUM_, "link_dis.sum", &ofs_link_dis, Head::Banner,
     "Linkage disequilibrium indices\n"
     "alpha_lev\ty\t#usable_loci"},
    {&_LINKAGE_DISEQUILIBRIUM_, "l_d_pro.sum", &ofs_link_dis_pro, Head::Banner,
     "Linkage disequilibrium probabilities\n"
     "file_name\tpop_name\tloc_1\tloc_2\t#resampl\tl_d_proba\ts.d."},
    {&_LINKAGE_DISEQUILIBRIUM_, "l_d_proIBD.sum", &ofs_link_dis_pro_inbreeding, Head::Banner,
     "Linkage disequilibrium likelihood ration test with inbreeding\n"
     "file_name\tpop_name\tComp_inbreeding \tlnLHoodLDf \tf_coeff_LD \tlnLHoodLEf \tf_coeff_LE\t"
     "Chi2f \tdf \tP_Chi2f\t"
     "Comp_inbreeding \tlnLHoodLDf \tf_coeff_LD \tlnLHoodLE \tf_coeff_LE\tChi2 \tdf \tP_Chi2\t"
     "\tP_Chi2_resamp\tnum_boot"},
    {&_LINKAGE_DISEQUILIBRIUM_, "l_d_val.sum", &ofs_distrib_LD, Head::Banner,
     "Linkage disequilibrium values\n"
     "file_name\tpop_name\tloc_1\tloc_2\tD\tDprime\tD_hedrick\tR\tR2\tR2_hedrick"},
    {&_HARDY_WEINBERG_, "hw.sum", &ofs_HW, Head::Banner,
     "Hardy-Weinberg equilibrium indices\tfile_name\tpop_name"},
    {&_TAJIMA_, "tajima.sum", &ofs_tajima, Head::Banner,
     "Tajima's D indices:\n"
     "file_name\tpop_name\tnum gene copies\tnum polym sites\ttheta_S\ttheta_pi\tTajima's D\t"
     "P-value beta approx.\tP-value simul.\tProb(Simulated D <= 0)\tNum. simulations"},
    {&_FU_FS_, "fu_fs.sum", &ofs_fu_fs, Head::Banner,
     "file_name\tpop_name\tNo. of Genes copies\tNo. of Haplotypes\tTheta\tFs\t"
     "Prob(sim_Fs <=obs_Fs)\tP( Fs <= 0\tNo. Simulations"},
    {&_EWENS_WATTERSON_, "ewens.sum", &ofs_ewens_watt, Head::Banner,
     "Ewens-Watterson neutrality test indices\n"
     "file_name\tpop_name\tnb_genes\t[nb_orig_hapl]\tnb_#all\tobs_F\texp_F\tp_Ewens_Watt\t"
     "p_exact_Slatkin"},
    {&_CHAKRABORTY_, "chakra.sum", &ofs_chakra, Head::Banner,
     "Chakraborty's neutrality test indices\n"
     "file_name\tpop_name\tnb_genes\tnb_haplotypes\thomozygosity\texp_k(hom)\tp_k_all\tp_>=k_all"},
    {&_PAIRWISE_DIST_, "pairdist.sum", &ofs_pairw_dist, Head::Banner, "\tfile_name"},
    {&_PAIRWISE_DIST_, "FSTdist.sum", &ofs_FST_dist, Head::Banner, "\tfile_name"},
    {&_PAIRWISE_DIST_, "VCompdist.sum", &ofs_varComp_dist, Head::BannerNoText, ""},
    {&_PAIRWISE_DIST_, "pairdiff.sum", &ofs_pairw_diffs, Head::Banner, "\tfile_name"},
    {&_PAIRWISE_DIST_, "tau_uneq.sum", &ofs_tau_uneq, Head::Banner, "\tfile_name"},
    {&_PAIRWISE_DIST_, "coanst_c.sum", &ofs_concest, Head::Banner, "\tfile_name"},
    {&_PAIRWISE_DIST_, "slatkin.sum", &ofs_slatkins, Head::Banner, "\tfile_name"},
    {&_PAIRWISE_DIST_, "NM_value.sum", &ofs_NM_vals, Head::Banner, "\tfile_name"},
    {&_AMOVA_RES_, "amovares.sum", &ofs_amova_res, Head::TextOnly,
     "\nAMOVA computations ..."
     "\nfile_name\n"},
    {&_DETECT_SELECTION_, "selectionDetection.sum", &ofs_selection_res, Head::TextOnly,
     "\nDetection of loci under selection:"
     "\nfileName\tnumSims\tNumTestedLoci\tnumLowFSTLociBelow_1e-3\tnumLowFSTLociBelow_5e-3\t"
     "numLowFSTLociBelow_1e-2\tnumLowFSTLociBelow_2.5e-2\tnumLociBelow_5e-2"
     "\tnumHighFCTLociBelow_1e-3\tnumHighFCTLociBelow_5e-3\tnumHighFCTLociBelow_1e-2\t"
     "numHighFCTLociBelow_2.5e-2\tnumHighFCTLociBelow_5e-2"
     "\tnumLowFCTLociBelow_1e-3\tnumLowFCTLociBelow_5e-3\tnumLowFCTLociBelow_1e-2\t"
     "numLowFCTLociBelow_2.5e-2\tnumLociBelow_5e-2"
     "\tnumHighFCTLociBelow_1e-3\tnumHighFCTLociBelow_5e-3\tnumHighFCTLociBelow_1e-2\t"
     "numHighFCTLociBelow_2.5e-2\tnumHighFCTLociBelow_5e-2\n"},
    {&_ALLELE_FREQS_, "allele_freqs.sum", &ofs_allele_freqs, Head::Banner,
     "Allele frequencies\nfile_name\n"
     "Population 1 id\tFreq. all. 1\tFreq. all. 2\t...\tPopulation 2 id\tFreq. all. 1\t"
     "Freq. all. 2\t..."},
};

// Copied by position into DistanceNames, so the order here fixes which index yields which name.
const char* const kDistanceNames[NUM_DISTANCE_NAMES] = {
    "Pairwise difference",
    "Jukes and Cantor",
    "Kimura 2P",
    "Proportion of difference",
    "Tajima and Nei",
    "Tamura",
    "Tamura and Nei",
    "No. of different alleles (FST)",
    "Sum of squared size difference (RST)",
    "",
};

// The leading line feeds set this block off from what earlier runs left in the file, and the last
// one puts the header text on a line of its own.
void write_banner(std::ostream& out) {
  out << "\n\n" << std::string(67, '-') << "\n"
      << "Velmora batch run summary file"
      << "\n";
}

}  // namespace

// Has to run before initialize_velmora_global_objects(), which uses the switches and the directory
// set here. The switches are cleared first, so nothing from an earlier call survives; a null dir
// counts as an empty one.
void read_global_flags(const char* dir) {
  for (const BatchSwitch& s : kSwitches) *s.flag = 0;
  _batch_dir = dir ? dir : "";
  std::ifstream flags(std::string(_batch_dir.str()) + kFlagFile);
  // A missing flag file is no error: the switches stay 0 and no batch file will be opened, but
  // _batch_dir is already set.
  if (!flags) return;
  std::string line;
  std::getline(flags, line);  // title line, never examined
  for (int i = 0; i < kFlagLinesRead && std::getline(flags, line); ++i) {
    my_string upper{std::string_view(line)};
    upper.Upper();
    for (const BatchSwitch& s : kSwitches)
      if (upper.contains(s.name)) *s.flag = 1;
  }
}

void initialize_velmora_global_objects() {
  // Null if no log has been created yet, in which case error() writes nothing until
  // init_log_file() points _AOS_ at one.
  _AOS_ = E.log.get();
  for (int i = 0; i < NUM_DISTANCE_NAMES; ++i) DistanceNames[i] = kDistanceNames[i];
  for (const BatchFile& f : kFiles) {
    if (!*f.flag) continue;
    // Whether the file could be opened is not tested here; refused_batch_files() tells the caller
    // afterwards. The header text is written before hold_as_header(), so that it is what gets
    // held.
    auto stream = std::make_unique<LineAppendStream>(_batch_dir.str() + f.file);
    switch (f.head) {
      case Head::Banner:
        write_banner(*stream);
        *stream << f.text << "\n";
        break;
      case Head::BannerNoText:
        write_banner(*stream);
        *stream << "\n";
        break;
      case Head::TextOnly:
        *stream << f.text;
        break;
    }
    // It goes out with the first project that ends without fault.
    stream->hold_as_header();
    *f.stream = std::move(stream);
  }
}

// Collects what each line stream has waiting, in the order of kFiles, without writing it. A stream
// of another type has no block to hand over, so it is flushed on the spot; one with nothing
// waiting adds no part.
std::vector<AppendPart> waiting_batch_parts() {
  std::vector<AppendPart> parts;
  for (const BatchFile& f : kFiles) {
    if (!*f.stream) continue;
    auto* lines = dynamic_cast<LineAppendStream*>(f.stream->get());
    AppendPart part;
    if (lines == nullptr)
      (*f.stream)->flush();
    else if (lines->waiting_part(part))
      parts.push_back(std::move(part));
  }
  return parts;
}

// Belongs after a successful append of the parts from waiting_batch_parts(): called sooner, it
// would tell the streams that text is in the files when it is not.
void batch_blocks_written() {
  for (const BatchFile& f : kFiles)
    if (auto* lines = *f.stream ? dynamic_cast<LineAppendStream*>(f.stream->get()) : nullptr) lines->block_written();
}

// Settles a project's lines in all batch files together or in none. append() is tried only if
// lock() succeeded; on failure the path and the system's reason are noted, the waiting blocks are
// dropped and the result is false.
bool write_waiting_batch_lines() {
  AppendTogether files;
  if (files.lock(waiting_batch_parts()) && files.append()) {
    batch_blocks_written();
    return true;
  }
  note_unwritten_file(files.failed_path(),
                      std::string("could not be written whole (") + std::strerror(files.cause()) +
                          "): the project's blocks are taken back from every batch file",
                      "LineAppendStream::write()");
  // Without this the failed project's lines would still be waiting when the next project is
  // written.
  drop_waiting_batch_lines();
  return false;
}

// Names the files whose switch is on but which could not be opened. It needs the streams and
// _batch_dir, so it has to be called before close_all_global_streams() clears both.
std::vector<std::string> refused_batch_files() {
  std::vector<std::string> paths;
  for (const BatchFile& f : kFiles)
    if (auto* lines = *f.stream ? dynamic_cast<LineAppendStream*>(f.stream->get()) : nullptr; lines && !lines->is_open())
      paths.push_back(_batch_dir.str() + f.file);
  return paths;
}

// Takes back the lines of the current project only. A header block not yet written stays held for
// a later project, unlike with discard_all().
void drop_waiting_batch_lines() {
  for (const BatchFile& f : kFiles)
    if (auto* lines = *f.stream ? dynamic_cast<LineAppendStream*>(f.stream->get()) : nullptr) lines->discard_block();
}

void close_all_global_streams() {
  _batch_dir = "";
  // What no project settled is not written: a run whose projects all
  // failed leaves no header block either.
  for (const BatchFile& f : kFiles) {
    if (!*f.stream) continue;
    // Comes before reset(), so that the stream has nothing left to write when it is destroyed.
    if (auto* lines = dynamic_cast<LineAppendStream*>(f.stream->get())) lines->discard_all();
    f.stream->reset();
  }
}

// Moves the open streams out of their globals, except the one whose address is kept, so that for
// the life of this object other code sees those files as switched off and the functions above skip
// them. A null kept holds back all of them.
HeldBatchStreams::HeldBatchStreams(const BatchStream* kept) {
  for (const BatchFile& f : kFiles)
    if (f.stream != kept && *f.stream) held_.emplace_back(f.stream, std::move(*f.stream));
}

// Gives each stream back to the global it came from, replacing whatever was put there in the
// meantime.
HeldBatchStreams::~HeldBatchStreams() {
  for (auto& [stream, held] : held_) *stream = std::move(held);
}
