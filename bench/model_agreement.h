// Whether two loads of one model file gave the same mesh: their whole
// descriptions (mesh_description.h) equal, line by line. When not, the
// reason names the first line that differs, as each side wrote it.
#pragma once

#include <string>

bool meshes_agree(const std::string& ours, const std::string& peer, std::string& why);
