/*
 * Builds the names of a run's files and writes the text skeleton of a project file. A generated
 * project is written in order: one header, then for each sample its header, the caller's data
 * lines and the matching footer. The plain and gibbs variants share the same two helpers and
 * differ in title, phase flag, sample naming and footer.
 */
#include "config/names.h"

#include <unistd.h>

#include <ostream>
#include <string>

#include "config/resfolder.h"

namespace {

// The profile block; `title` is written between double quotes.
void write_header(const my_string& title, int phase, int nSamples, TDataType type, std::ostream& out) {
  out << "\n[Profile]\n"
      << "\tTitle=\"" << title << "\"\n"
      << "\tNbSamples=" << nSamples << "\n"
      << "\tGenotypicData=1\n"
      << "\tGameticPhase=" << phase << "\n"
      << "\tRecessiveData=0\n";
  // Types whose separator is NONE have their loci written side by side; the others need a tab
  // between loci in the caller's data lines.
  switch (type) {
    case DNA: out << "\tDataType=DNA\n\tLocusSeparator=NONE\n"; break;
    case RFLP: out << "\tDataType=RFLP\n\tLocusSeparator=NONE\n"; break;
    case MICROSAT: out << "\tDataType=MICROSAT\n\tLocusSeparator=TAB\n"; break;
    case STANDARD: out << "\tDataType=STANDARD\n\tLocusSeparator=TAB\n"; break;
    case FREQUENCY: out << "\tDataType=FREQUENCY\n\tLocusSeparator=TAB\n"; break;
  }
  out << "\tMissingData='?'\n"
      << "\n[Data]\n"
      << "\t[[Samples]]\n\n";
}

// Leaves a brace open, which one of the footer functions must close after the data.
void write_sample_header(const std::string& name, int size, std::ostream& out) {
  out << "\t\tSampleName=\"" << name << "\"\n"
      << "\t\tSampleSize=" << size << "\n\t\tSampleData= {\n";
}

}  // namespace

my_string getVelRunString() {
  return my_string(std::string_view("vel_run_" + std::to_string(static_cast<long>(getpid())) + ".txt"));
}

my_string buildVelmoraResultFileName(const my_string& project) {
  // No separator is added here, so the folder text must already end with one.
  return project_result_folder(project) + project_base_name(project) + "_main.htm";
}

my_string buildVelmoraLogFileName(const my_string& project) {
  return project_result_folder(project) + "Velmora_log.txt";
}

void write_Velmora_header(const int& nSamples, const TDataType& type, std::ostream& out) {
  write_header("A series of simulated samples", 0, nSamples, type, out);
}

void write_Velmora_header_gibbs(const my_string& title, const int& nSamples, const TDataType& type,
                                std::ostream& out) {
  write_header(title, 1, nSamples, type, out);
}

void write_Velmora_sample_header(const int& index, const int& size, std::ostream& out) {
  write_sample_header("Sample " + std::to_string(index), size, out);
}

void write_Velmora_sample_header_gibbs(const my_string& name, const int& size, std::ostream& out) {
  write_sample_header(name.str(), size, out);
}

// Starts with no newline, unlike the gibbs footer, so the caller must have ended its last data
// line.
void write_Velmora_sample_footer(std::ostream& out) { out << "}\n" << std::flush; }

void write_Velmora_sample_footer_gibbs(std::ostream& out) { out << "\n\t\t}\n" << std::flush; }
