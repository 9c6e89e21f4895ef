#pragma once
/// Replacing output files: the file a name leads to through links, a new file beside it that a
/// rename moves over it once its contents are whole, and whether that rename would change the
/// file in more than its contents.
///
/// A run's results must never be lost to a run that fails: a file that replaces an earlier one is
/// written first under a temporary name in the earlier file's folder, handed to the storage, and
/// renamed over it in one step, so that at every moment the earlier file or the whole new one is
/// there. Where a rename would change more than the contents (the file belongs to another user or
/// group, has other hard links, or extended attributes that cannot be carried over), or cannot
/// take place at all (the file is a mount of its own, bound into its folder), or where the
/// folder refuses a new file by its permissions, the file is written in place instead; one that
/// must be replaced together with another (`write_pair`) keeps its earlier contents until both
/// are whole, and gets them back when they are not. A file that is there but beside which its
/// folder makes no file at all (a file of /proc) cannot be replaced and is refused. A
/// temporary file that cannot be made for want of space or inodes (a full disk, an inode quota)
/// is a failure: the earlier file is kept and the caller ends the run; so is a disk or quota that
/// has no room left for the file's first contents when its name is tried. A file, or a folder, that
/// its flags make append-only or immutable (chattr +a, +i) is refused before anything is made:
/// neither a rename over it nor the removal of a temporary file beside it would be possible.
///
/// After the rename the folder is synced, so that the new name survives a power failure. A
/// folder sync that fails (EIO, ENOSPC: the storage did not take the folder's entries) leaves the
/// new file in place, as the system shows it now, and is an error of the file: the caller ends
/// the run, since the storage under its results has failed. A file system that cannot sync a
/// folder at all (EINVAL and the like) keeps the rename as it keeps every other change.
///
/// The platform layer (platform.hpp) keeps the process-wide services; these functions act on the
/// file system directly, creating and opening files through the platform (so that tests can
/// refuse them).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nerix {

/// The size in bytes of the regular file that `path` names (links followed); nothing when the
/// path names no file, or a directory, a device, a pipe.
std::optional<std::uint64_t> regular_file_size(const std::string& path);

/// The name of the file that `path` leads to through symbolic links, a chain of them followed as
/// the system follows it (a relative link from the folder that holds it), whether or not that
/// file exists yet; `path` itself when it is no link. Empty, with errno set to ELOOP, when the
/// links go round in a circle or are too many to follow.
std::string file_behind_links(const std::string& path);

/// Carries the extended attributes of the regular file `path` names over to the new file `made`,
/// open and just created beside it (user attributes, security labels, access control lists; a
/// file system's own attributes, such as a striping layout, are left to it), and tells whether
/// `made` can now take that file's place by a rename with nothing but the contents changing:
/// `path` has the owner and the group `made` got, no other name (one hard link), is no mount of
/// its own (a file bound into its folder, which a rename cannot replace), and has the same
/// extended attributes. False when `path` names no regular file, cannot be examined, or has an
/// attribute that cannot be carried over.
bool carry_over_attributes(std::FILE* made, const std::string& path);

/// Creates a new file beside `path` (in its folder, so that a rename moves it over `path` in one
/// step), open for writing bytes, and sets `name` to its name: "nerix-<process number>.tmp" in
/// that folder, or with a further number before ".tmp" when a file of that name is there (the
/// run's other temporary file, or one left by a killed run that had this process number), never
/// a file that exists. The name is short, so that it fits beside any name the folder can hold.
/// It gets the permissions of the file `path` names when there is one (which it is to replace),
/// else those of any new file. nullptr, with errno set, when no file can be created there; EPERM,
/// with nothing created, in a folder that is append-only or immutable (chattr +a, +i), where the
/// file could be neither renamed nor removed again.
std::FILE* create_file_beside(const std::string& path, std::string& name);

/// Whether an error number of creating a file says that the folder refuses new files by its
/// permissions (EACCES, EPERM, EROFS), as opposed to a want of space or inodes, a name the system
/// cannot take, or any other failure.
bool refused_by_permissions(int error_number);

/// The error numbers of a name that leads to something that is neither a regular file nor a
/// character device: such a file takes no results (a named pipe would even hold the run until a
/// reader comes).
inline constexpr int error_named_pipe = -1;
inline constexpr int error_socket = -2;
inline constexpr int error_block_device = -3;
/// The error numbers of a file that no run can replace, as its own flags or its folder's say
/// (chattr): a rename over it, and the removal of a temporary file beside it, are refused.
inline constexpr int error_append_only_file = -4;
inline constexpr int error_immutable_file = -5;
inline constexpr int error_append_only_folder = -6;
inline constexpr int error_immutable_folder = -7;
/// The error number of a file that is there but beside which its folder takes no new file, for a
/// reason that is neither its permissions nor a want of space or inodes (a file of /proc): it
/// cannot be replaced, as no new file can be made to take its place.
inline constexpr int error_no_file_beside = -8;
/// The error number of a file written in place whose earlier contents are more than a run keeps
/// until its new ones have taken their place (`most_kept_bytes`, see `earlier_in_place::kept`).
inline constexpr int error_too_large_to_keep = -9;

/// The most bytes of earlier contents that a file written in place keeps (16 MiB): an input echo
/// holds a few kilobytes.
inline constexpr std::uint64_t most_kept_bytes = std::uint64_t{1} << 24;

/// The text of an error number: the system's (strerror), or for the numbers above "Not a regular
/// file (a named pipe)" and the like.
std::string file_error_text(int error_number);

class file_replacement;

/// Prints on the listing the message of an output file that could not be written: "Error: Could
/// not <what> the <kind> '<name>': <reason>.", then, one line each, the notes of `sources` (a
/// temporary file that could not be removed).
void print_file_error(std::string_view what, std::string_view kind, std::string_view name, int error_number,
                      const std::vector<const file_replacement*>& sources);

/// Prints on the listing the message of an output file in place whose folder's sync failed: "Error:
/// Could not sync the folder of the <kind> '<name>': <reason>.", the line that says what that means
/// for the file, and the notes of `sources`.
void print_folder_sync_error(std::string_view kind, std::string_view name, int error_number,
                             const std::vector<const file_replacement*>& sources);

/// Why no run can replace the file `path` (links already followed, the file need not exist): it
/// is append-only or immutable itself, or its folder is; 0 when nothing locks it.
int lock_error(const std::string& path);

/// Why the name `name` cannot take an output, as far as can be told without making anything: links
/// that go round in a circle (ELOOP), a file behind them that takes no results (a folder, a named
/// pipe, a socket, a block device), flags that lock it or its folder (`lock_error`), an existing
/// file that does not take writing (opened for appending and closed, nothing written); 0 when
/// none of these holds (`file_replacement::try_name` tries more). Lets a run refuse every output
/// it will meet, a seed's among them, before it computes anything.
int output_name_error(const std::string& name);

/// Whether an error number of a folder's sync says that its file system cannot sync a folder
/// (EINVAL, EROFS, EBADF, EOPNOTSUPP, ENOSYS), as opposed to a sync that failed (EIO, ENOSPC, ...).
bool folder_cannot_sync(int error_number);

/// When `file_replacement::open` opens a file that is to be written in place.
enum class in_place_open {
  now,   ///< at once, emptying it
  later  ///< only at `open_in_place`: the earlier contents stay until then
};

/// What a regular file written in place does with its earlier contents until its new ones are in
/// place (`file_replacement::placed`).
enum class earlier_in_place {
  dropped,  ///< they go when it is opened; new contents given up leave no file (removed, or emptied)
  kept      ///< they are kept (at most `most_kept_bytes`) and put back when the new ones are given up
};

/// The outcome of `put_in_place_together` and `write_pair`: 0, or the error number of the step
/// that failed, whose file it was, and whether it wrote contents.
struct pair_placement {
  int error = 0;
  bool companion = false;  ///< the companion's step failed (else the main file's)
  bool writing = false;    ///< the step wrote or stored contents (else it made, opened or placed a file)
};

/// Puts the first contents of `main` and of its `companion`, each whole and stored, the companion's
/// in a temporary file (`main`'s in one too, or written in place), in place so that either both replace their
/// earlier files or neither does: `main` first, swapped with its earlier file where the file system can swap
/// (so that it can be swapped back), then the companion renamed over its earlier file. Should the companion's
/// rename fail, `main` is swapped back (the earlier files of both names stay as they were) or, where there
/// was no earlier main file, removed; where the file system cannot swap, an earlier main file that `main`
/// keeps (`keep_earlier_file`) has a second name and takes its place again, and otherwise it is gone by then
/// and the earlier companion, which belongs to it, is removed. Then one sync of the folder (both names are in
/// one folder as a rule; two where links lead them apart), and the earlier main file is removed or, where
/// `main` keeps it, kept (also when the sync fails). A sync that fails leaves both in place (`placed`) and is
/// reported with the folder's file (`companion` for the companion's own folder). Lines about files that could
/// not be removed go to each one's `notes`.
pair_placement put_in_place_together(file_replacement& main, file_replacement& companion);

/// Writes the first contents of `main` and the whole `text` of its `companion`, both tried
/// (`try_name`, the companion with `earlier_in_place::kept`), and puts them in place so that
/// either both replace their earlier files or neither does, whatever kind of file each name leads
/// to. `write_main` writes `main`'s first contents to the stream it is given and returns 0 or an
/// error number. In this order:
/// - `main`'s contents go to a temporary file beside it and to the storage;
/// - the companion's text goes whole to a temporary file beside it, or, where it is written in
///   place (a file of several names, of another owner, ...; a device), into the file itself, its
///   earlier contents kept to be put back, and to the storage;
/// - a `main` written in place (or a device) is opened, emptied and written only now, so that a
///   companion that cannot take its text leaves it as it was;
/// - both are put in place: with `put_in_place_together` where the companion has a temporary
///   file, else by `main`'s own step, the companion being in place already.
/// A step that fails returns its error with nothing more done: the caller then gives up what is
/// not in place (`abandon`, the companion first), which leaves both earlier files as they were
/// (the companion's written in place are put back), and no new file where there was none. Two
/// exceptions, where the earlier contents are gone by then: a `main` written in place that cannot
/// take its contents, or whose companion's rename fails after it took them (it is removed, or
/// emptied), and the case of `put_in_place_together` where the file system cannot swap. A folder
/// sync that fails returns its error with both in place (`placed`).
pair_placement write_pair(file_replacement& main, const std::function<int(std::FILE*)>& write_main,
                          file_replacement& companion, std::string_view text);

/// Writes the whole `text` as the new contents of `target`, whose name is tried already, and puts
/// them in place (`open`, write, `store`, `put_in_place`, `close`): an earlier file of that name
/// stays whole until then. Ends the run when it cannot, after giving up what is not in place:
/// "Error: Could not create (or write) the <kind> '<name>': <reason>.", or the message of a
/// folder sync that failed (`print_folder_sync_error`), with the file in place.
void write_text_file(file_replacement& target, std::string_view kind, std::string_view name,
                     std::string_view text);

/// The same for the file `name`, tried first (with room for the text): a name that cannot be
/// written ends the run before anything changes.
void write_text_file(std::string_view kind, const std::string& name, std::string_view text);

/// One output file replaced as a run writes it: the file its name leads to (links followed, the
/// links stay) gets its first contents under a temporary name beside it, and the temporary file
/// is renamed over it once they are whole and stored; or, where the earlier file must stay the
/// file it is (see the top of this header), the file is written in place. A character device
/// (/dev/null) is written directly. A file that is append-only or immutable, or whose folder is
/// (chattr +a, +i), is refused: it could be neither replaced nor left unchanged by a failure.
///
/// The steps: `try_name` (nothing on disk changes), `open`, the caller writes the first contents
/// to `stream()`, `store`, `put_in_place`; after that the stream goes on writing to the file
/// under its own name until `close`. `abandon` gives up first contents that are not in place. A
/// replacement that is destroyed with first contents not yet in place abandons them. Every step
/// returns 0 or an error number for `file_error_text`. A temporary file that cannot be removed
/// where it should be is named in `notes`, for the caller's message.
class file_replacement {
 public:
  file_replacement() = default;
  ~file_replacement();
  file_replacement(file_replacement&& other) noexcept;
  file_replacement& operator=(file_replacement&& other) noexcept;
  file_replacement(const file_replacement&) = delete;
  file_replacement& operator=(const file_replacement&) = delete;

  /// Tries `name` without changing anything on disk: the links are followed; an existing file
  /// must be a regular file or a character device and take writing (it is opened for appending,
  /// never blocking, and closed); neither it nor its folder may be append-only or immutable; a
  /// temporary file must be possible beside it (one is created and removed again: a trial file
  /// that cannot be removed is an error, named in `notes`), unless the folder refuses it by its
  /// permissions and the file exists, which is then written in place. The trial file takes room
  /// for the `first_contents` bytes that the file's first contents will need (at least one
  /// block): a full disk or quota (ENOSPC, EDQUOT) is an error now, not at the first write.
  /// Where the file system cannot take room ahead, or for any other failure of that step (a
  /// file-size limit), only the trial file itself was tried. A regular file that will be written
  /// in place and is to keep its earlier contents (`earlier_in_place::kept`) must take reading as
  /// well and hold no more than `most_kept_bytes`. A file that is there but beside which its
  /// folder takes no new file, for no want of space and no permission (a file of /proc), is
  /// `error_no_file_beside`.
  int try_name(const std::string& name, std::uint64_t first_contents = 1,
               earlier_in_place earlier = earlier_in_place::dropped);
  /// Opens the file for its first contents: a new temporary file beside it, with the permissions
  /// and extended attributes of the file it replaces, or the file itself, emptied, where it is
  /// written in place (decided now, as at `try_name`); with `in_place_open::later` such a file is
  /// only marked (`writes_in_place`) and opened by `open_in_place`. Never blocks.
  int open(in_place_open when = in_place_open::now);
  /// Opens, emptying it, a file that `open` marked to be written in place. With
  /// `earlier_in_place::kept` a regular file is not emptied: its earlier contents are read (at
  /// most `most_kept_bytes`, else `error_too_large_to_keep`), for `abandon` to put back, and the
  /// new ones are written over them, the file cut to their length at `store`.
  int open_in_place(earlier_in_place earlier = earlier_in_place::dropped);
  /// Flushes the stream (cutting a file written over its kept earlier contents to the new
  /// length) and hands a regular file, a temporary one or one written in place, to the storage,
  /// so that a power failure after the rename finds the new contents whole; a device is only
  /// flushed.
  int store();
  /// Renames the temporary file over the file, replacing an earlier one in one step, and syncs
  /// the folder (nothing to do for a file written in place). The stream stays open on the file.
  /// A folder sync that fails returns its error with the file in place (`placed`). An earlier
  /// file is removed, or kept (`keep_earlier_file`).
  int put_in_place();
  /// Makes `put_in_place` (and `put_in_place_together`) keep an earlier file that the first
  /// contents replace, beside the file under a temporary name (`earlier_file`), until
  /// `drop_earlier_file`: a result that is replaced only once the new one is complete (a run that
  /// fails leaves it, named). Where the file system can swap two files in one step the earlier
  /// file takes the temporary file's name; where it cannot (NFS), it is given a second name
  /// (a hard link) before the rename; where neither can be done, it is replaced as usual. An
  /// earlier file written in place (see the top of this header) has no earlier file to keep.
  /// Call before `put_in_place`.
  void keep_earlier_file() { keeps_earlier_file_ = true; }
  /// Where the earlier file is kept (`keep_earlier_file`); empty when there is none.
  const std::string& earlier_file() const { return earlier_file_; }
  /// Removes the earlier file kept beside the file; a failure is named in `notes`.
  void drop_earlier_file() noexcept;
  /// Flushes and closes the stream.
  int close();
  /// Gives up first contents that are not in place: closes the stream and removes a temporary
  /// file; a regular file written in place gets back the earlier contents it kept (only the bytes
  /// that changed are written, so what stopped the new contents, a full disk or a file-size
  /// limit, does not stop their undoing), or, where it kept none (or they cannot be written back),
  /// is emptied and removed (so that no other name of it keeps a fragment); a device is left
  /// alone. Contents already in place are only closed. A
  /// temporary file that cannot be removed, and earlier contents that cannot be put back, are
  /// named in `notes`; other failures are ignored.
  void abandon() noexcept;

  /// The open stream; nullptr before `open` and after `close`.
  std::FILE* stream() const { return file_; }
  /// The file the name leads to.
  const std::string& path() const { return path_; }
  /// Whether the first contents are in place (`put_in_place` has been done).
  bool placed() const { return placed_; }
  /// Whether the file is written in place (decided by `open`).
  bool writes_in_place() const { return in_place_; }
  /// Lines about temporary files left behind, for the caller's message.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  friend pair_placement put_in_place_together(file_replacement& main, file_replacement& companion);

  /// Removes the temporary file `name`; a failure is noted.
  void remove_temporary(const std::string& name) noexcept;
  /// Writes the kept earlier contents back into the file written in place; false, noted, when
  /// they cannot be written whole.
  bool put_back_earlier() noexcept;

  /// How `place_temporary` put the temporary file in place, and where the earlier file stands.
  struct placement {
    int error = 0;  ///< 0, or the error number of the swap or rename that failed (nothing changed)
    enum kind {
      made,      ///< there was no earlier file
      replaced,  ///< the earlier file is gone
      swapped,   ///< the earlier file holds `earlier`, the temporary file's name
      linked     ///< the earlier file stays under `earlier`, a second name given to it first
    } how = made;
    std::string earlier;
  };
  /// Renames the temporary file over the file; with `swap`, or where the earlier file is to be
  /// kept, swapped with it where the file system can swap (see `keep_earlier_file`).
  placement place_temporary(bool swap);
  /// An earlier file beside the file once both are in place: kept (`keep_earlier_file`) or
  /// removed.
  void settle_earlier(std::string earlier) noexcept;

  std::FILE* file_ = nullptr;
  std::string path_;          // the file behind the links
  std::string temporary_;     // the temporary file while the first contents go to it
  bool in_place_ = false;     // written on the file itself
  bool overwritten_ = false;  // opened in place: its earlier contents are gone from the file, or
                              // (kept) being written over
  bool placed_ = false;
  bool kept_ = false;  // its earlier contents held in `earlier_`
  std::string earlier_;
  bool keeps_earlier_file_ = false;  // an earlier file replaced by a rename is kept beside
  std::string earlier_file_;         // where it is kept
  std::vector<std::string> notes_;
};

}  // namespace nerix
