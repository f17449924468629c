#include "config/resfolder.h"

#include <fstream>

#include "core/public.h"

int create_log_dir(const char* programDirectory, const char* projectPath, my_string& resultDirectory) {
  if (!std::ifstream(projectPath ? projectPath : "")) {
    const my_string marker = my_string(programDirectory ? programDirectory : "") + "vel_pro.txt";
    std::ofstream out(marker.text(), std::ios::out | std::ios::trunc);
    out << "error" << std::endl;
    return 0;
  }
  my_string folder(projectPath);
  folder.remove_extension();
  folder += ".res/";
  resultDirectory = folder;
  return MY_CreateDirectory(folder.text()) ? 1 : 0;
}
