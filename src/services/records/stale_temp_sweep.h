// At start: the temporary files that replaces of a crashed run left in this station's own
// settings and record folders.
#pragma once

namespace bryl {

// Sweeps the program's and the local cache's Configuration folders and the local record folders
// with their month folders. Folders that are missing are passed over.
void remove_stale_temp_files_at_start();

}  // namespace bryl
