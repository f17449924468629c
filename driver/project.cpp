/*
 * Sets up and empties the one project object that is reused from run to run, and names its output
 * files. The result, backup and settings file names derive from settings::input_file, so that must
 * be set first. Cleaning either frees the data read or leaves it in memory with dataKept_ set; the
 * distance matrix, structure and scratch files go in both cases. The HTML methods hand runSettings
 * to free functions of the same names.
 */
#include "driver/project.h"

#include <fstream>
#include <new>

#include "config/errors.h"
#include "config/html_out.h"
#include "core/plainfile.h"
#include "core/public.h"
#include "core/report.h"
#include "driver/paths.h"
#include "driver/velstart.h"
#include "population/popgen.h"

Project::Project() {
  try {
    samples = std::make_unique<Samples>();
    structure = std::make_unique<Structure>();
  } catch (const std::bad_alloc&) {
    report_out_of_memory("Project::Project()");
  }
}

// Defined here, where population/popgen.h is included: the header just forward-declares
// PopGenetics, and the unique_ptr member distPopulation needs the complete type to delete it.
Project::~Project() = default;

void Project::clean() { clean_up(true); }

void Project::release_data() {
  samples->clean();
  haplotypeList.reset();
  alleleDB.destroy();
  dataKept_ = false;
}

void Project::clean_up(bool releaseData) {
  userDistMat.reset();
  distanceUsableSites.clear();
  haplotypeClasses.clear();
  structure->reset();
  if (releaseData)
    release_data();
  else
    dataKept_ = true;
  E.resultEcho = nullptr;
  // Only what this run made itself: a file of the same name that was there
  // before belongs to someone else.
  for (const std::string& file : scratchFiles) MY_DeleteFile(file.c_str());
  // Emptied so that a second clean-up cannot delete a file that has since been created under one
  // of these names.
  scratchFiles.clear();
}

void Project::build_res_bac_names() {
  // "data/p.vlp" gives "data/p.htm", "data/p.bac" and the folder "data/".
  const std::string stem = without_extension(settings::input_file.str());
  runSettings.result_file_name = my_string(std::string_view(stem + ".htm"));
  runSettings.backup_file_name = my_string(std::string_view(stem + ".bac"));
  runSettings.project_dir = my_string(std::string_view(folder_of(runSettings.result_file_name.str())));
}

void Project::print_error_message() {
  PlainOFStream out(VelmoraExeDirectory + "vel_pro.txt", std::ios::out | std::ios::trunc);
  out << "error" << std::endl;
}

void Project::build_all_vectors(TAlleleDB& db) {
  std::vector<HaploDef*> defs;
  defs.reserve(static_cast<std::size_t>(haplotypeList.count()));
  for (int i = 0; i < haplotypeList.count(); ++i) defs.push_back(haplotypeList[i]);
  build_haplovects(defs, &db, ProfileSettings::LocusSeparator, 0.1);
}

bool Project::IsAmovaStructure() {
  const char* where = "Project::IsAmovaStructure()";
  int placed = 0;
  for (int g = 0; g < structure->nbGroups; ++g)
    if (const Structure::GroupList* list = structure->group(g)) placed += static_cast<int>(list->count());
  const int groups = structure->nbGroups;
  bool possible = true;
  if (placed == 0) {
    E.error(WARNING, where, 123);
    possible = false;
  }
  if (groups == 0) {
    E.error(WARNING, where, 124);
    possible = false;
  }
  // Three groups holding three samples in total are refused, while one group with one sample
  // passes. An empty structure has 0 == 0 here and so logs all three warnings.
  if (groups == placed && placed != 1) {
    E.error(WARNING, where, 125);
    possible = false;
  }
  return possible;
}

int Project::write() {
  if (!backUpFlag) return 1;
  // The separator is a static setting, so this change stays in force after the backup is written.
  if (ProfileSettings::DataType == DNA || ProfileSettings::DataType == RFLP) ProfileSettings::LocusSeparator = '\0';
  const std::string name = runSettings.backup_file_name.str();
  PlainOFStream out(name, std::ios::trunc);
  if (!out) {
    E.error(ERROR, "Project::write()", 133);
    return 0;
  }
  log_stream() << "Back-up file with input data written in " << name << std::endl;
  out << profile << haplotypeList << userDistMat << *samples << *structure;
  return 1;
}

void Project::save_associated_set() {
  runSettings.settings_file_name = my_string(std::string_view(without_extension(settings::input_file.str()) + ".vls"));
  runSettings.print_settings(runSettings.settings_file_name);
}

void Project::convertMicrosatToNumberOfRepeats() {
  if (ProfileSettings::DataType == MICROSAT) log_stream() << "\nSkipping microsat repeat length detection\n";
}

// The leading :: selects the free function; inside the class the bare name finds the member
// itself.
void Project::New_print_html_frames_output(bool) { ::New_print_html_frames_output(runSettings); }
void Project::New_print_html_results_header(bool xml) { ::New_print_html_results_header(runSettings, xml); }
void Project::New_print_html_results_footer(bool, bool xml) { ::New_print_html_results_footer(runSettings, xml); }
void Project::print_html_frames_output() { ::print_html_frames_output(runSettings); }
void Project::print_html_results_header() { ::print_html_results_header(runSettings); }
void Project::print_html_results_footer() { ::print_html_results_footer(runSettings); }
