#include "config/resfolder.h"

#include <fstream>

#include "core/public.h"

my_string project_base_name(const my_string& projectPath) {
  my_string file = projectPath;
  file.rm_path();
  my_string base = file;
  base.remove_extension();
  return base.is_null() ? file : base;
}

my_string project_result_folder(const my_string& projectPath) {
  my_string folder = projectPath;
  folder.extract_path();
  return folder + project_base_name(projectPath) + ".res/";
}

int create_log_dir(const char* programDirectory, const char* projectPath, my_string& resultDirectory) {
  if (!std::ifstream(projectPath ? projectPath : "")) {
    const my_string marker = my_string(programDirectory ? programDirectory : "") + "vel_pro.txt";
    std::ofstream out(marker.text(), std::ios::out | std::ios::trunc);
    out << "error" << std::endl;
    return 0;
  }
  const my_string folder = project_result_folder(my_string(projectPath));
  resultDirectory = folder;
  return MY_CreateDirectory(folder.text()) ? 1 : 0;
}
