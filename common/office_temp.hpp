#pragma once
// LibreOffice's temporary files beside a document: while it saves, it writes
// "lu{process id}{a few letters and digits}.tmp" in the document's folder and removes it
// once done. A process that ends in the middle of a save leaves its file behind.
#include <string>
#include <sys/types.h>

namespace ulvo {

// Removes from `folder` the temporary files that the office in process `pid` left there:
// regular files of this user named as above. A name whose digits after "lu{pid}" could make
// the id of another running process is left alone. Gives how many were removed.
int remove_office_temp_files(const std::string& folder, pid_t pid);

}  // namespace ulvo
