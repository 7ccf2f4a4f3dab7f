// The folder image over libisofs: the folder is read and checked first (folder_image_tree.h),
// then the library's tree is made from that list, and the library writes the image from a
// thread of its own into a ring buffer, which the burn source's read_xt drains. The container
// writer reads its image strictly front to back; a read at offset 0 starts a new writer of the
// same tree (reproducible output reads the image twice), a read anywhere else is refused.
//
// The image has three trees. The launcher reads the last volume descriptor's, the ISO
// 9660:1999 one: UTF-8 names of up to 207 bytes as they are, without version suffixes or case
// changes. The primary tree (with Rock Ridge) and the Joliet tree serve other readers; their
// name rules are narrower. Directory records carry each entry's own modification time.
// Identical files are one stream in the library's tree, which it writes once: their records
// point at one extent. File data is written in rank order (the library writes higher sort
// weights first).
//
// In reproducible mode the library's own times (the volume descriptors' dates, its "now" for
// the nodes it makes) are the epoch, dates are recorded in UTC, not the local zone, and Rock
// Ridge records carry no serial numbers.
// libisofs.h takes the fixed-width integer types and off_t as given.
#include <stdint.h>
#include <sys/types.h>

// The library's own copy of the burn source record: no libburn here.
#define LIBISOFS_WITHOUT_LIBBURN 1
#include <libisofs.h>

#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

#include "base/path.h"
#include "base/pool.h"
#include "tools/ciso/cli.h"
#include "tools/ciso/folder_image.h"
#include "tools/ciso/folder_image_tree.h"

namespace {

constexpr int iso_level_large_files = 3;    // files of 4 GiB and more, in several extents
constexpr int dir_rec_mtime_all_trees = 7;  // ISO 9660, Joliet and ISO 9660:1999 records
constexpr int nowtime_set = 1;              // iso_nowtime: take *now as the library's "now"
constexpr int nowtime_unset = 2;            // iso_nowtime: the system's time again
constexpr u32 pvd_stamp_size = 17;

class LibisofsImage final : public FolderImage {
public:
    ~LibisofsImage() {
        close_source();
        if (options_ != nullptr) iso_write_opts_free(options_);
        if (image_ != nullptr) iso_image_unref(image_);
        iso_finish();
    }

    // `volume_time`: the reproducible epoch, or unset for the time of writing.
    err_t build(const std::vector<FolderEntry>& entries, const std::string& label,
                std::optional<i64> volume_time, std::string* problem) {
        if (int e = iso_init(); e < 0) return failed(e, problem);
        time_t now = volume_time ? time_t(*volume_time) : 0;
        iso_nowtime(&now, volume_time ? nowtime_set : nowtime_unset);
        // The library's own messages would interleave with ours; those that stop the writer
        // (a file that cannot be opened or read while the image is written, or whose size
        // changed) are queued and name the file. Anything short of a whole file is a failure:
        // the library would fill the rest with zeros.
        char never[] = "NEVER";
        char mishap[] = "MISHAP";
        char tag[] = "ciso";
        iso_set_msgs_severities(mishap, never, tag);
        iso_set_abort_severity(mishap);
        // Names are taken, and the ISO 9660:1999 tree written, as UTF-8 without conversion.
        char utf_8[] = "UTF-8";
        iso_set_local_charset(utf_8, 0);
        if (int e = iso_image_new(label.c_str(), &image_); e < 0) return failed(e, problem);
        if (err_t e = add_tree(entries, problem)) return e;
        if (int e = iso_write_opts_new(&options_, 0); e < 0) return failed(e, problem);
        iso_write_opts_set_iso_level(options_, iso_level_large_files);
        iso_write_opts_set_rockridge(options_, 1);
        iso_write_opts_set_joliet(options_, 1);
        iso_write_opts_set_joliet_longer_paths(options_, 1);
        iso_write_opts_set_joliet_long_names(options_, 1);
        iso_write_opts_set_iso1999(options_, 1);
        iso_write_opts_set_allow_longer_paths(options_, 1);
        iso_write_opts_set_output_charset(options_, utf_8);
        iso_write_opts_set_dir_rec_mtime(options_, dir_rec_mtime_all_trees);
        iso_write_opts_set_sort_files(options_, 1);
        if (volume_time) {
            char stamp[pvd_stamp_size];
            pvd_stamp(*volume_time, stamp);
            iso_write_opts_set_pvd_times(options_, now, now, 0, now, stamp);
            iso_write_opts_set_always_gmt(options_, 1);
            // Rock Ridge 1.12 records carry serial numbers, which the library hands out in
            // the order of the folder's inode numbers: 1.10 records have none.
            iso_write_opts_set_rrip_version_1_10(options_, 1);
        }
        if (int e = open_source(); e < 0) return failed(e, problem);
        size_ = u64(source_->get_size(source_));
        return err::success;
    }

    void destroy() override { delete this; }

    err_t size(u64* out) override {
        *out = size_;
        return err::success;
    }

    err_t read(u64 offset, void* destination, u32 length) override {
        if (offset == 0 && position_ != 0) {
            close_source();
            if (open_source() < 0) return err::io_device;
        }
        if (offset != position_ || length > size_ - position_) return err::invalid_parameter;
        auto* to = static_cast<unsigned char*>(destination);
        while (length > 0) {
            const int chunk = length > u32(INT32_MAX) ? INT32_MAX : int(length);
            const int done = source_->read_xt(source_, to, chunk);
            if (done <= 0) note_failure();
            if (done <= 0) return done == 0 ? err::end_of_data : err::io_device;
            to += done;
            length -= u32(done);
            position_ += u32(done);
        }
        return err::success;
    }

    std::string read_problem() override { return read_problem_; }

private:
    int open_source() {
        position_ = 0;
        return iso_image_create_burn_source(image_, options_, &source_);
    }

    void close_source() {
        if (source_ == nullptr) return;
        if (position_ < size_ && source_->version > 0 && source_->cancel != nullptr)
            source_->cancel(source_);
        source_->free_data(source_);
        std::free(source_);
        source_ = nullptr;
    }

    // "YYYYMMDDhhmmsscc" in UTC, which the library writes as the volume's creation and
    // modification dates as it stands, with no zone to vary.
    static void pvd_stamp(i64 time, char* out) {
        const time_t t = time_t(time);
        std::tm parts{};
        gmtime_r(&t, &parts);
        std::strftime(out, pvd_stamp_size, "%Y%m%d%H%M%S00", &parts);
    }

    // The first queued message of this image's writer, which stopped: it names the file.
    void note_failure() {
        int code = 0;
        int image_id = 0;
        char text[ISO_MSGS_MESSAGE_LEN];
        char severity[80];
        char mishap[] = "MISHAP";
        while (iso_obtain_msgs(mishap, &code, &image_id, text, severity) == 1)
            if (read_problem_.empty() && image_id == iso_image_get_msg_id(image_))
                read_problem_ = std::string(
                                    "a file changed or could not be read while it was "
                                    "packed; nothing is written (the image builder: ") +
                                text + ")";
    }

    static err_t failed(int code, std::string* problem) {
        *problem = iso_error_to_msg(code);
        return err::general_failure;
    }

    // The library's tree of the entries, parents first, as folder_tree_read lists them.
    err_t add_tree(const std::vector<FolderEntry>& entries, std::string* problem) {
        std::vector<IsoNode*> nodes(entries.size(), nullptr);
        nodes[0] = reinterpret_cast<IsoNode*>(iso_image_get_root(image_));
        // Weights fall with the rank: the library writes the highest first.
        const int top = int(entries.size());
        for (u32 i = 1; i < entries.size(); ++i) {
            const FolderEntry& entry = entries[i];
            auto* parent = reinterpret_cast<IsoDir*>(nodes[entry.parent]);
            int e;
            if (entry.directory) {
                IsoDir* dir = nullptr;
                e = iso_image_add_new_dir(image_, parent, entry.name.c_str(), &dir);
                nodes[i] = reinterpret_cast<IsoNode*>(dir);
            } else if (entry.same_as == i) {
                e = iso_tree_add_new_node(image_, parent, entry.name.c_str(), entry.source.c_str(),
                                          &nodes[i]);
            } else {
                IsoStream* stream =
                    iso_file_get_stream(reinterpret_cast<IsoFile*>(nodes[entry.same_as]));
                iso_stream_ref(stream);  // the new file takes this reference
                IsoFile* file = nullptr;
                e = iso_image_add_new_file(image_, parent, entry.name.c_str(), stream, &file);
                if (e < 0) iso_stream_unref(stream);
                nodes[i] = reinterpret_cast<IsoNode*>(file);
            }
            if (e < 0) {
                failed(e, problem);
                *problem = "\"" + entry.path + "\": " + *problem;
                return err::general_failure;
            }
            if (!entry.directory) iso_node_set_sort_weight(nodes[i], top - int(entry.rank));
        }
        for (u32 i = 0; i < entries.size(); ++i) describe(nodes[i], entries[i]);
        return err::success;
    }

    static void describe(IsoNode* node, const FolderEntry& entry) {
        iso_node_set_permissions(node, mode_t(entry.mode));
        iso_node_set_uid(node, uid_t(entry.uid));
        iso_node_set_gid(node, gid_t(entry.gid));
        iso_node_set_atime(node, time_t(entry.access_time));
        iso_node_set_ctime(node, time_t(entry.change_time));
        iso_node_set_mtime(node, time_t(entry.write_time));
    }

    IsoImage* image_ = nullptr;
    IsoWriteOpts* options_ = nullptr;
    burn_source* source_ = nullptr;
    u64 size_ = 0;
    u64 position_ = 0;
    std::string read_problem_;
};

}  // namespace

err_t folder_image_open(const std::u16string& folder, const std::string& label,
                        const ReproducibleMode& mode, FolderImage** out, std::string* problem) {
    *out = nullptr;
    // The walk takes absolute POSIX names only; the POSIX port reads both separators, like
    // everything else of ours.
    kv_mp_c pool;
    const char16_t* full = full_path(pool, nullptr, folder.c_str());
    if (full == nullptr) return pool.failures > 0 ? err::out_of_memory : err::invalid_name;
    std::string name = utf8(full);
    for (char& c : name)
        if (c == '\\') c = '/';
    std::vector<FolderEntry> entries;
    if (err_t e = folder_tree_read(name, &entries, problem)) return e;
    if (err_t e = folder_tree_share(&entries, problem)) return e;
    folder_tree_rank(&entries);
    std::optional<i64> volume_time;
    if (mode.on) volume_time = folder_tree_settle(&entries, mode.epoch);
    auto* image = new (std::nothrow) LibisofsImage;
    if (image == nullptr) return err::out_of_memory;
    if (err_t e = image->build(entries, label, volume_time, problem)) {
        image->destroy();
        return e;
    }
    *out = image;
    return err::success;
}
