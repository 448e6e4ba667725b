#pragma once
// The voice model a program uses. A person who has a model of their own puts it in their model
// folder
// ($XDG_DATA_HOME/ruvelo/model, by default ~/.local/share/ruvelo/model), laid out as the bundle's
// resources are: vocab.json, MyanmarASR.mlmodelc/model.pt and, optionally, syllable_pairs.tsv. That
// folder is used instead of the bundled demonstration model when it holds the required files and
// loads; otherwise the bundled model is used and the reason is kept, so that the program can tell
// the user why their model was passed over. A missing folder is no problem: most people have none.
//
// Thread-safety: the functions are pure apart from what the ModelFolderFiles and the load function
// they are given do; LocalModelFolderFiles may be used from any thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "user_texts.h"

namespace ruvelo {

// The files of a model folder, relative to it. The pair file is optional.
inline constexpr const char* kModelFileInFolder = "MyanmarASR.mlmodelc/model.pt";
inline constexpr const char* kVocabularyFileInFolder = "vocab.json";
inline constexpr const char* kPairsFileInFolder = "syllable_pairs.tsv";

// What the choice needs of the file system.
class ModelFolderFiles {
 public:
  virtual ~ModelFolderFiles() = default;
  // Something (a file, a folder, a dangling link) is at path.
  virtual bool exists(const std::filesystem::path& path) const = 0;
  // path is a folder (following links).
  virtual bool isFolder(const std::filesystem::path& path) const = 0;
  // path is a regular file (following links).
  virtual bool isFile(const std::filesystem::path& path) const = 0;
};

// The local file system; errors count as "not there".
class LocalModelFolderFiles final : public ModelFolderFiles {
 public:
  bool exists(const std::filesystem::path& path) const override;
  bool isFolder(const std::filesystem::path& path) const override;
  bool isFile(const std::filesystem::path& path) const override;
};

// Reads one environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The user's model folder: $XDG_DATA_HOME/ruvelo/model when XDG_DATA_HOME is an absolute path,
// else $HOME/.local/share/ruvelo/model when HOME is; nullopt when neither is set.
std::optional<std::filesystem::path> userModelFolder(const EnvironmentLookup& environment);
std::optional<std::filesystem::path> userModelFolder();  // from the process environment

// folder as a person reads it: under the home folder written "~/...", else as it is.
std::string folderForPeople(const std::filesystem::path& folder,
                            const EnvironmentLookup& environment);
std::string folderForPeople(const std::filesystem::path& folder);

// The required files (model, then vocabulary) that are not regular files in folder.
std::vector<std::string> missingModelFiles(const std::filesystem::path& folder,
                                           const ModelFolderFiles& files);

// The two folders to choose from. Without a user folder (no home) the bundled one is used.
struct ModelFolders {
  std::optional<std::filesystem::path> user;
  std::filesystem::path bundled;

  // The process's user folder and the given bundled folder.
  static ModelFolders withUserFolder(std::filesystem::path bundled) {
    return ModelFolders{userModelFolder(), std::move(bundled)};
  }
};

enum class ModelSource { bundled, user };

struct ModelChoice {
  ModelSource source = ModelSource::bundled;
  // The folder to load (or loaded).
  std::filesystem::path folder;
  // Why the user's folder, which is there, is not used ("vocab.json is missing", a load error...);
  // empty when it is used or when there is none.
  std::string problem;

  bool usesUserModel() const { return source == ModelSource::user; }
};

// From the files alone: the user's folder when it holds every required file; otherwise the bundled
// one, with the problem when something is at the user's folder but not a complete model.
ModelChoice chooseModelFolder(const ModelFolders& folders, const ModelFolderFiles& files);

// chooseModelFolder, then `load` of the chosen folder. When loading the user's folder throws, its
// message (first line, shortened) becomes the problem and the bundled folder is loaded instead.
// What loading the bundled folder throws is passed on.
ModelChoice loadPreferredModel(const ModelFolders& folders, const ModelFolderFiles& files,
                               const std::function<void(const std::filesystem::path&)>& load);

// The first line of an error message, at most maxBytes long (cut at a UTF-8 boundary, "…" added).
std::string shortReason(const std::string& message, std::size_t maxBytes = 160);

// What a person is told when their folder was passed over: "Your voice model in FOLDER could not
// be used: PROBLEM. The demonstration model is used instead.", in the texts' language. Empty when
// choice has no problem.
std::string userModelNotUsedMessage(const ModelChoice& choice, const ModelFolders& folders,
                                    const EnvironmentLookup& environment,
                                    const UserTexts& texts = {});
std::string userModelNotUsedMessage(const ModelChoice& choice, const ModelFolders& folders,
                                    const UserTexts& texts = {});

}  // namespace ruvelo
