// The [Profile] values of a project: title, number of samples, kind of data
// (haplotypic or genotypic, phase, recessive alleles), missing-data
// character, frequency mode, thresholds and the items of the older project
// format. The project owns one; every object that reads or analyses the data
// keeps its own copy. The data type and the locus separator are not part of
// the copies: they are the process-wide statics of ProjectDataKind.
#pragma once

#include <iosfwd>
#include <istream>
#include <vector>

#include "config/datatype.h"
#include "core/cstring.h"

class settings;

// Values that replace absent or invalid profile input.
constexpr int GenotypicDataDefault = 0;
constexpr int GameticPhaseDefault = 1;
constexpr int LocusListingDefault = 0;
constexpr int NbLociDefault = 0;
constexpr char MissingDataDefault = '?';
constexpr int InterleaveDefault = 0;
constexpr int IndividualLevelDefault = 0;
constexpr int FrequencyDefault = 0;
constexpr char LocusSeparatorDefault = ' ';
constexpr TDataType DataTypeDefault = STANDARD;

class ProfileSettings : public ProjectDataKind {
 public:
  ProfileSettings();
  ProfileSettings(const ProfileSettings& source);
  ~ProfileSettings() = default;

  // Every field back to its default; DataType and LocusSeparator stay.
  void initialize();

  // Copies every field, the settings link included; the labels are copied
  // into an array of the profile's own. MEMORY 0 when that array cannot be
  // had. DataType and LocusSeparator are not touched.
  ProfileSettings& operator=(const ProfileSettings& source);

  // ---- older token form (input/profile_older.cpp)
  // Each reader starts just after a keyword's '=', reads its value into the
  // profile (or the run-wide DataType / LocusSeparator), falls back to the
  // keyword's default with a numbered message when the value is missing or
  // invalid, and answers whether the value was read.

  // Finds the [Profile] section and reads its keyword-value items up to the
  // next section; false (ERROR 98) at an unknown or refused keyword.
  bool get_profile_settings(std::istream& in);
  // Reads the value of one lower-case keyword of the section.
  bool read_profile_id_content(std::istream& in, const my_string& keyword);
  bool read_DataType(std::istream& in);
  bool read_GenotypicData(std::istream& in);
  bool read_GameticPhase(std::istream& in);
  bool read_LocusSeparator(std::istream& in);
  bool read_LociLabels(std::istream& in);
  bool read_LocusListing(std::istream& in);
  bool read_NbLoci(std::istream& in);
  bool read_MissingData(std::istream& in);
  bool read_UsedHaplList(std::istream& in);
  bool read_Interleave(std::istream& in);
  bool read_IndividualLevel(std::istream& in);
  bool read_Frequency(std::istream& in);
  bool read_RecessiveData(std::istream& in);
  bool read_RecessiveAllele(std::istream& in);
  bool read_freq_threshold(std::istream& in);
  bool read_eps_val(std::istream& in);
  bool read_dist_mat(std::istream& in);

  my_string Title;
  int NbSamples;
  int NbGroups;       // older format
  int GenotypicData;  // 0 haplotypic, 1 genotypic
  int GameticPhase;   // 1 known, 0 unknown
  int LocusListing;   // older format: 0 TABLE, 1 ONE_BY_ONE
  int NbLoci;         // number of locus labels announced
  // Locus labels (older format); empty stands for none.
  std::vector<my_string> LociLabels;
  char MissingData;
  my_string DistMatLabel;  // older format
  my_string UsedHaplList;  // a list name, "NONE" or "EXTERN" (older format)
  my_string ExtHaplFile;   // file of an EXTERN haplotype list (older format)
  int Interleave;          // older format
  int IndividualLevel;     // older format
  int Frequency;           // 0 ABS (counts), 1 REL (relative frequencies)
  int RecessiveData;       // non-zero when the data hold recessive alleles
  my_string RecessiveAllele;
  int GivenDistMat;  // 1: a matrix given in the project is used
  double EpsilonValue;
  double FrequencyThreshold;
  // The run's settings (not owned); set by the owner of the project's
  // profile and carried along by every copy.
  settings* runSettings;
};

// Writes the profile as the [Profile] block of a project file, ending with
// the [Data] line. Leaves the stream in fixed-point notation.
std::ostream& operator<<(std::ostream& os, const ProfileSettings& profile);
