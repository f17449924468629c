#include "driver/project.h"

#include <fstream>
#include <new>

#include "core/report.h"
#include "driver/paths.h"
#include "driver/velstart.h"

Project::Project() {
  try {
    samples = std::make_unique<Samples>();
    structure = std::make_unique<Structure>();
  } catch (const std::bad_alloc&) {
    report_out_of_memory("Project::Project()");
  }
}

Project::~Project() = default;

int Project::run() {
  // Not built yet: the analysis of one project (cleaned copy, result
  // document, reading, fitting the tasks and the two passes). Until then
  // every project is reported as not analysed.
  if (_AOS_) *_AOS_ << "\nThe analysis of a project is not available in this build.\n";
  return 0;
}

void Project::build_res_bac_names() {
  const std::string stem = without_extension(settings::input_file.str());
  runSettings.result_file_name = my_string(std::string_view(stem + ".htm"));
  runSettings.backup_file_name = my_string(std::string_view(stem + ".bac"));
  runSettings.project_dir = my_string(std::string_view(folder_of(runSettings.result_file_name.str())));
}

void Project::print_error_message() {
  std::ofstream out(VelmoraExeDirectory + "vel_pro.txt", std::ios::out | std::ios::trunc);
  out << "error" << std::endl;
}

void Project::build_all_vectors(TAlleleDB& db) {
  for (int i = 0; i < haplotypeList.count(); ++i)
    haplotypeList[i]->build_haplovect(&db, ProfileSettings::LocusSeparator, 0, 0.1);
}
