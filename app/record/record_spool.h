// The spool: where a unit's result waits while its record cannot take it (a server down, a file
// locked or on a full disk), until it is written there.
//
// One folder per record target (under the user's data folder, not beside an SQLite file, so a
// full or unreachable disk that holds the record does not take the spool with it), one file per
// upload: written under a temporary name, synced, renamed into place and its folder synced, so
// the spool holds whole records only, also after a crash or a kill. A file is removed only once
// its upload is in the record; as writing a record twice keeps it once, several processes may
// drain one spool at the same time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/record/record_target.h"
#include "app/record/upload_record.h"
#include "base/text.h"

namespace qrt {

class RecordSpool {
public:
    // The spool of `target` under `root` (DefaultSpoolFolder() for the programs): its folder is
    // made when the first upload is kept.
    RecordSpool(const std::string& root, const RecordTarget& target);

    // Keeps `upload` whole and on the disk; false, with the reason, when it could not.
    bool Keep(const RecordedUpload& upload, Text* problem);

    struct Entry {
        std::string file;
        std::optional<RecordedUpload> upload;  // nothing: a file this program cannot read
    };
    // What waits in the spool, oldest first.
    std::vector<Entry> Pending() const;
    // True when the file of the upload `id` is still in the spool.
    bool Holds(const std::string& id) const;
    // Removes a file once its upload is in the record (one already gone is fine).
    bool Remove(const std::string& file, Text* problem);
    // True when an upload could be kept now: a file of a record's size is written, synced and
    // removed again.
    bool Probe(Text* problem);

    const std::string& Folder() const { return m_folder; }

private:
    std::string FileOf(const RecordedUpload& upload) const;

    std::string m_folder;
    std::string m_shownTarget;
};

}  // namespace qrt
