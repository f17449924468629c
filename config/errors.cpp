/*
 * Turns a severity, a place and a message number into one numbered line of the project log, and
 * repeats that line for the result document. A report goes through error(), which takes its text
 * from the constant table by way of message_text() and its number from counters shared by the
 * whole process. The log is the stream that _AOS_ points to, so init_log_file() has to open it
 * before reports are kept, and CloseLog_file() ends it. The echo goes to resultEcho while a
 * document is attached; otherwise, with holding switched on, it collects in a string that
 * take_held_echo() hands over.
 */
#include "config/errors.h"

#include <iomanip>
#include <ostream>
#include <sstream>
#include <utility>

#include "config/escape.h"

#include "core/version.h"

namespace {

// The position in this list is the message number that callers pass, so a new text belongs at the
// end, with num_messages raised by one; an insertion in the middle would change the meaning of
// each number after it. The compiler rejects a list longer than the bound, but a shorter one
// leaves null pointers in the last places. Entry 195 is joined from adjacent literals, so
// VELSUMSTAT_MAJOR_VERSION has to be a string literal itself. error() echoes these texts
// unescaped, so they should hold no '<' or '&'.
const char* const kMessages[Errors::num_messages] = {
    /*   0 */ "not enough memory",
    /*   1 */ "array out of bounds",
    /*   2 */ "ill-defined genetic structure",
    /*   3 */ "too many elements to permute distance matrix",
    /*   4 */ "missing file (Var A null distribution)",
    /*   5 */ "missing file (Var B null distribution)",
    /*   6 */ "missing file (Var C null distribution)",
    /*   7 */ "missing file (Var D null distribution)",
    /*   8 */ "missing file (BNumMat)",
    /*   9 */ "invalid stream",
    /*  10 */ "invalid BNumMat file",
    /*  11 */ "missing haplotype label(s)",
    /*  12 */ "error while reading haplotype labels",
    /*  13 */ "error while reading distance matrix",
    /*  14 */ "no value assigned to \"MatrixSize\"",
    /*  15 */ "invalid value assigned to \"MatrixSize\"",
    /*  16 */ "invalid value assigned to \"LabelPosition\"",
    /*  17 */ "reading distance matrix in external file",
    /*  18 */ "error while reading distance matrix in external file",
    /*  19 */ "unexpected keyword after \"MatrixData\"",
    /*  20 */ "missing file name for external distance matrix",
    /*  21 */ "error while reading distance matrix data",
    /*  22 */ "\"MatrixData\" section not found",
    /*  23 */ "unexpected keyword in [DistanceMatrix] section",
    /*  24 */ "error while reading distance matrix",
    /*  25 */ "invalid RFLP data",
    /*  26 */ "invalid DNA data",
    /*  27 */ "invalid MICROSAT data",
    /*  28 */ "haplotype defined in distance matrix is not found in samples",
    /*  29 */ "warning, no labels defined for distance matrix",
    /*  30 */ "invalid distance matrix size",
    /*  31 */ "haplotype already defined",
    /*  32 */ "missing haplotype data",
    /*  33 */ "unable to read haplotype data",
    /*  34 */ "bad value assigned to \"HaplListName\"",
    /*  35 */ "reading haplotype list in external file",
    /*  36 */ "unable to open external haplotype file",
    /*  37 */ "error while reading external haplotype file",
    /*  38 */ "invalid keyword assigned to \"HaplList\"",
    /*  39 */ "missing braces after HaplList",
    /*  40 */ "error while reading haplotype list",
    /*  41 */ "invalid keyword in section [HaplotypeDefinition]",
    /*  42 */ "unable to open matrix file",
    /*  43 */ "error while reading matrix",
    /*  44 */ "attempt to operate on two matrices of different size",
    /*  45 */ "unable to open external structure file",
    /*  46 */ "invalid value assigned to \"StructureName\"",
    /*  47 */ "invalid value assigned to \"NbGroups\"",
    /*  48 */ "invalid value assigned to \"DistMatLabel\"",
    /*  49 */ "unknown number of groups",
    /*  50 */ "missing opening brace for group definition",
    /*  51 */ "unknown sample name",
    /*  52 */ "missing closing brace for group definition",
    /*  53 */ "too many groups defined in [Structure]",
    /*  54 */ "invalid keyword in section [Structure]",
    /*  55 */ "invalid value assigned to keyword",
    /*  56 */ "invalid value assigned to \"StructureName\"",
    /*  57 */ "invalid value assigned to \"DistMatLabel\"",
    /*  58 */ "unable to build haplotype table",
    /*  59 */ "invalid data or output",
    /*  60 */ "invalid index in contingency table",
    /*  61 */ "section [Samples] must begin with \"SampleName\"",
    /*  62 */ "invalid value assigned to \"SampleName\"",
    /*  63 */ "unable to read sample data",
    /*  64 */ "missing closing brace in sample definition",
    /*  65 */ "two samples have the same name: renaming second sample",
    /*  66 */ "invalid value assigned to \"SampleSize\"",
    /*  67 */ "invalid keyword in section [Samples]",
    /*  68 */ "a population has no defined data",
    /*  69 */ "phenotypes have different number of loci",
    /*  70 */ "haplotypes have different number of loci",
    /*  71 */ "samples do not have the same number of loci",
    /*  72 */ "no degrees of freedom left",
    /*  73 */ "missing value for \"GenotypicData\": setting to default",
    /*  74 */ "invalid value assigned to \"GenotypicData: setting to default\"",
    /*  75 */ "invalid value assigned to \"DataType\": setting to default",
    /*  76 */ "missing loci labels",
    /*  77 */ "missing value for \"UsedHaplList\": setting to default",
    /*  78 */ "missing value for \"MissingData\": setting to default",
    /*  79 */ "missing value for \"LocusListing\": setting to default",
    /*  80 */ "invalid value for \"LocusListing\": setting to default",
    /*  81 */ "invalid value for \"NbLoci\": setting to default",
    /*  82 */ "invalid value for \"LocusSeparator\": setting to default",
    /*  83 */ "missing value for \"IndividualLevel\"",
    /*  84 */ "invalid value for \"IndividualLevel\": setting to default",
    /*  85 */ "missing value for \"Interleave\": setting to default",
    /*  86 */ "invalid value for \"Interleave\": setting to default",
    /*  87 */ "invalid value for \"Frequency\": setting to default",
    /*  88 */ "missing value for \"GameticPhase\": setting to default",
    /*  89 */ "invalid value for \"GameticPhase\": setting to default",
    /*  90 */ "invalid recessive allele, switching off recessive data",
    /*  91 */ "invalid frequency threshold value, restoring default (1e-5)",
    /*  92 */ "invalid epsilon value, restoring default (1e-7)",
    /*  93 */ "unable to read project \"Title\"",
    /*  94 */ "missing value for \"NbSamples\"",
    /*  95 */ "invalid value for \"NbSamples\"",
    /*  96 */ "missing value for \"NbGroups\"",
    /*  97 */ "invalid value for \"NbGroups\"",
    /*  98 */ "invalid keyword in section [Profile]",
    /*  99 */ "unable to open Velmora ini file",
    /* 100 */ "invalid character in input file",
    /* 101 */ "unable to read a character in input file",
    /* 102 */ "unable to find section in profile",
    /* 103 */ "unable to open Velmora input file",
    /* 104 */ "unable to read subsection id",
    /* 105 */ "numerical error",
    /* 106 */ "haplotype frequencies are not absolute frequencies",
    /* 107 */ "allele index exceeds vector size",
    /* 108 */ "haplotype list is empty",
    /* 109 */ "number of haplotype is zero",
    /* 110 */ "sum of haplotype frequencies do not Add up to specified number",
    /* 111 */ "number of haplotypes does not correspond to initial value",
    /* 112 */ "invalid character while reading phenotype",
    /* 113 */ "invalid data type",
    /* 114 */ "too many heterozygous loci",
    /* 115 */ "attempt to do computation on non-selected alleles",
    /* 116 */ "unable to find specified allele",
    /* 117 */ "a phenotype has zero probability",
    /* 118 */ "invalid number of selected loci",
    /* 119 */ "number of alleles changed after permutation",
    /* 120 */ "number of phenotypes changed after DB expansion",
    /* 121 */ "microsatellite allele not coded as an integer value",
    /* 122 */ "distance matrix does not exist",
    /* 123 */ "no samples have been defined",
    /* 124 */ "no group(s) have been defined",
    /* 125 */ "invalid structure: only one population per group",
    /* 126 */ "unable to open project file",
    /* 127 */ "unable to read Profile Settings",
    /* 128 */ "no subsections found",
    /* 129 */ "distance matrix in project file is ignored",
    /* 130 */ "specified haplotype list was found empty",
    /* 131 */ "too many sub-sections found (max=4)",
    /* 132 */ "unable to write distance matrix output file",
    /* 133 */ "unable to write project back-up file",
    /* 134 */ "project contains invalid data after check",
    /* 135 */ "haplotype list incompatible with distance matrix",
    /* 136 */ "distance matrix could not be computed",
    /* 137 */ "haplotype distance matrix cannot be computed on genotypic data",
    /* 138 */ "incompatibility between known gametic phase and recessive data",
    /* 139 */ "RFLP haplotypes have different length",
    /* 140 */ "sample size is zero",
    /* 141 */ "sum of haplotype frequencies do not match specified sample size : adjusting sample size",
    /* 142 */ "unable to read haplotype id",
    /* 143 */ "haplotype cannot be inserted into database",
    /* 144 */ "unable to read haplotype frequency",
    /* 145 */ "missing haplotype definition",
    /* 146 */ "data already defined",
    /* 147 */ "error while reading haplotypic data",
    /* 148 */ "sum of genotype frequencies do not match specified sample size : adjusting sample size",
    /* 149 */ "unable to read genotype frequency",
    /* 150 */ "unable to read genotype data",
    /* 151 */ "error while reading genotypic data",
    /* 152 */ "phenotype data base is empty",
    /* 153 */ "recessive allele inserted at unspecified position in DB",
    /* 154 */ "invalid number of batches",
    /* 155 */ "unable to build contingency table",
    /* 156 */ "haplotype DB is not empty: flushing DB",
    /* 157 */ "suspicious haplotype DB transfer",
    /* 158 */ "sum of allele frequencies is zero",
    /* 159 */ "missing haplotype definition",
    /* 160 */ "allele not found in DB",
    /* 161 */ "DNA sequences have different lengths",
    /* 162 */ "sequences too divergent for Jukes and Cantor correction",
    /* 163 */ "sequences too divergent for Kimura-2P correction",
    /* 164 */ "a nucleotide is not found, impossible to apply Tajima-Nei correction ",
    /* 165 */ "sequences too divergent for Tajima-Nei correction",
    /* 166 */ "mismatch vector not available",
    /* 167 */ "linkage disequilibrium cannot be computed on a single locus",
    /* 168 */ "invalid number of pairwise linkage disequilibrium values",
    /* 169 */ "sum of haplotype frequencies do not match specified sample size",
    /* 170 */ "sum of haplotype frequencies is zero",
    /* 171 */ "nucleotide composition too unbalanced for Tamura correction",
    /* 172 */ "unable to read \"Structure\" section, no samples are defined",
    /* 173 */ "unable to associate Haplotype with a valid matrix LABEL",
    /* 174 */ "Sum of elements should be equal to 1",
    /* 175 */ "attempting to compute log(0)",
    /* 176 */ "nucleotide composition too unbalanced for Tamura-Nei correction",
    /* 177 */ "hits vector has a bad size ",
    /* 178 */ "negative S value, Fs cannot be computed ",
    /* 179 */ "too many alleles, or too large sample ",
    /* 180 */ "attempt to compute negative sqrt ",
    /* 181 */ "given seed is too large, initializing ran3 with random seed ",
    /* 182 */ "singular Jacobian",
    /* 183 */ "r singular in broydn",
    /* 184 */ "equation solving did not converge, too many iterations",
    /* 185 */ "Roundoff problem in lnsrch.",
    /* 186 */ "Unable to read specified number of Mantel Matrices",
    /* 187 */ "No molecular diversity within a sample while performing Fu's test",
    /* 188 */ "missing '=' sign in keyword definition in project file",
    /* 189 */ "missing keyword in project file",
    /* 190 */ "bad value assigned to keyword in project file",
    /* 191 */ "reading sample data in external file",
    /* 192 */ "unable to open external sample data file",
    /* 193 */ "error while reading external sample data file",
    /* 194 */ "missing closing brace in Sampledata definition",
    /* 195 */ "External definition of the \"Genetic Structure\" is not supported anymore in ver " VELSUMSTAT_MAJOR_VERSION "",
    /* 196 */ "unable to read \"Mantel\" section, no samples are defined",
    /* 197 */ "unable to read value in \"Mantel\" section",
    /* 198 */ "no value assigned to \"MatrixNumber\"",
    /* 199 */ "invalid value assigned to \"MatrixNumber\"",
    /* 200 */ "unable to read external distance matrix file",
    /* 201 */ "problem in reading labels in UsedYmatrixLabels section",
    /* 202 */ "unable to compute Genetic Structure with current settings",
    /* 203 */ "missing required keywords definition in project file",
    /* 204 */ "unable to make connections in minimum spanning tree",
    /* 205 */ "group does not contain any population sample",
    /* 206 */ "sample included twice in a group",
    /* 207 */ "\"SampleName\" keyword not found",
    /* 208 */ "A population does not contain any data for a given locus",
    /* 209 */ "Attempting to read a too long string ",
    /* 210 */ "Too many mutations during simulations",
    /* 211 */ "a setting makes a selected analysis meaningless: analysis skipped",
};

// Process-wide counters: numbering runs on from one project's log into the next.
struct Counters {
  // Opens each log line whatever the severity, so it shows the order of reports. After one ERROR
  // and one WARNING it stands at 3, while error and warning both stand at 2.
  int mess = 1;
  int error = 1;  // ERROR lines; DEBUG lines take their number from it too
  int warning = 1;
  int info = 1;
  int memory = 1;
};
// Opening or closing a log leaves these values alone; only error() with msgNo -1 sets them back.
Counters g_count;

}  // namespace

long MessageTable::count() const { return Errors::num_messages; }

my_string MessageTable::operator[](long i) const {
  if (i < 0 || i >= Errors::num_messages) return my_string();
  return my_string(kMessages[i]);
}

Errors::Errors() { set_reporter(this); }

// The body runs before the log member is destroyed, so outside pointers to that stream are
// withdrawn while it still exists. A reporter or an _AOS_ stream that other code has put in place
// is left alone.
Errors::~Errors() {
  set_stop_log(nullptr);
  if (current_reporter() == this) set_reporter(nullptr);
  if (_AOS_ == log.get()) _AOS_ = nullptr;
}

// A number outside the table still gives a usable line: 211 is the last one with a text, and 212
// or a negative number yields the fallback, which names the number so that the call can be found.
my_string Errors::message_text(int msgNo) const {
  if (msgNo >= 0 && msgNo < num_messages) return messages[msgNo];
  my_string text("unknown message number ");
  my_string number;
  number = msgNo;
  text += number;
  return text;
}

void Errors::error(ErrorType severity, const my_string& where, int msgNo) { error(severity, where, msgNo, {}); }

// The order of steps matters: the test for a log comes first, so a reset by msgNo -1 does nothing
// without one; the reset comes before any output, so it leaves no line; the throw for MEMORY comes
// last, once the report is in the log and the echo.
void Errors::error(ErrorType severity, const my_string& where, int msgNo, std::string_view detail) {
  // Both tests are needed: after a failed open logOpen is 0 although _AOS_ points to the unopened
  // stream, and _AOS_ is a shared pointer that code outside this class assigns too.
  if (!logOpen || !_AOS_) {
    // Nothing is logged, but an out-of-memory report must still stop the caller.
    if (severity == MEMORY) throw OutOfMemory;
    return;
  }
  if (msgNo == -1) {
    g_count = Counters{};
    return;
  }
  std::ostream& out = *_AOS_;
  // The width holds for this number alone: 7 is printed as three blanks and the digit, and 12345
  // simply takes more room. The fill character lasts on the stream, so it is set each time in case
  // another writer changed it.
  out << std::setfill(' ') << std::setw(4) << g_count.mess++;
  if (severity == DEBUG) {
    out << " #[DEBUG # " << g_count.error++ << "] " << where << '\n';
    out.flush();
    return;
  }
  // ERROR is the starting choice, so a severity without a case below is logged and counted as an
  // error. The pointer lets a single increment serve whichever counter is chosen.
  const char* tag = " #[ERROR # ";
  int* counter = &g_count.error;
  switch (severity) {
    case WARNING:
      tag = " #[WARNING # ";
      counter = &g_count.warning;
      break;
    case MEMORY:
      tag = " #[MEMORY # ";
      counter = &g_count.memory;
      break;
    case INFO:
      tag = " #[INFO # ";
      counter = &g_count.info;
      break;
    default:
      break;
  }
  int number = (*counter)++;
  my_string text = message_text(msgNo);
  out << tag << number << "] from function \"" << where << "\" : " << text << '\n';
  // Flushed after each report, so that an abrupt end of the program does not take this line with
  // it.
  out.flush();
  if (resultEcho || holdEcho_) {
    // Composed in a stream of its own, so that fill or number format left on the document's stream
    // cannot alter it, and the attached and the held echo get the same text. The running number
    // and the function name are left out.
    std::ostringstream echo;
    echo << tag << number << "] : " << text;
    if (!detail.empty()) echo << ": " << esc::xml_text(detail);
    echo << '\n';
    // An attached document takes precedence: the line is then not added to the held text, even
    // while holding is on, so it cannot appear twice.
    if (resultEcho) {
      *resultEcho << echo.str();
      resultEcho->flush();
    } else {
      heldEcho_ += echo.str();
    }
  }
  if (severity == MEMORY) throw OutOfMemory;
}

// Switching off only stops the collecting: the text gathered so far stays until take_held_echo()
// fetches it or the next hold_echo(true) clears it.
void Errors::hold_echo(bool on) {
  if (on) heldEcho_.clear();
  holdEcho_ = on;
}

// The exchange empties the held text as it returns it, so a second call gives an empty string.
std::string Errors::take_held_echo() { return std::exchange(heldEcho_, std::string()); }

// Stricter than the test in error(), which accepts any stream in _AOS_: here it must be this
// object's own log, with its file open.
bool Errors::logging() const { return logOpen && log && log->is_open() && _AOS_ == log.get(); }

void Errors::init_log_file(const my_string& name, bool append) {
  // Withdrawn first, because the stream registered here is about to be closed, and is destroyed by
  // the assignment to log.
  set_stop_log(nullptr);
  if (log) log->close();
  // A log cannot name itself: its failures go to the caller (logOpen, logWriteFailed).
  log = std::make_unique<PlainOFStream>();
  // Has to come before open(), so that a failure to open is already left to the owner.
  log->leave_failures_to_owner();
  log->open(name.str(), append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
  logOpen = log->is_open() ? 1 : 0;
  logWriteFailed = false;
  logFileName = name;
  // Set, like logOpen, before the unwritten files are named at the end, since reports go out
  // through this pointer.
  _AOS_ = log.get();
  // A stop from now on ends this log with the stop.
  set_stop_log(log.get());
  report_unwritten_files();
}

// The early return keeps logWriteFailed as the first close set it when the call is repeated.
void Errors::CloseLog_file() {
  if (!log || !log->is_open()) return;
  report_unwritten_files();
  set_stop_log(nullptr);
  // logOpen and _AOS_ keep their values, so a later report still passes the test in error(): it
  // advances the counters and can reach the echo, but its log line goes nowhere.
  log->close();
  // Read after close(), which writes out the rest of the buffer and can itself fail. An earlier
  // failed write shows here too, since a stream's error state lasts until it is cleared.
  logWriteFailed = log->fail();
}
