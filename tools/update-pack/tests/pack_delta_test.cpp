// update-pack --delta: the forms it chooses, and media that the tools' own
// apply path (the record's choice of source, the updater's decoder) turns
// into the new release from each old version.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "pack_fixture.h"
#include "payload/payload_limits.h"
#include "payload_check.h"
#include "payload_choice.h"
#include "sha256_bytes.h"
#include "tree_files.h"
#include "versions/identify.h"
#include "versions/keep_pattern.h"
#include "versions/payload_lines.h"
#include "versions/version_record.h"

namespace {

// The cases pin the combined size of both files against kMaxPatchBytes: 0 plus kMaxPatchBytes
// fits, kMaxPatchBytes plus 1 does not, and UINT64_MAX plus 2, which would wrap to 1 in unsigned
// arithmetic, must still be refused.
TEST(PackDeltaChoice, PatchesOnlyWhereBothFilesCanBeMapped) {
  const struct {
    uint64_t old_size, new_size;
    bool fits;
  } cases[] = {
      {kMaxPatchBytes / 2, kMaxPatchBytes / 2, true},
      {kMaxPatchBytes / 2, kMaxPatchBytes / 2 + 1, false},
      {0, kMaxPatchBytes, true},
      {kMaxPatchBytes, 1, false},
      {kMaxPatchBytes + 1, 0, false},
      {UINT64_MAX, 2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PatchFits(c.old_size, c.new_size), c.fits) << c.old_size << " + " << c.new_size;
  }
  // The window log has a floor of 10 for empty files, grows with the files (two files of 1000
  // bytes give 11), and reaches kPatchWindowLog at the largest pair that fits.
  EXPECT_EQ(PatchWindowLog(0, 0), 10u);
  EXPECT_EQ(PatchWindowLog(1000, 1000), 11u);
  EXPECT_EQ(PatchWindowLog(kMaxPatchBytes / 2, kMaxPatchBytes / 2), kPatchWindowLog);
}

// The cases show the rules. The compressed frame is used only when it is smaller than the file,
// and 0 means no frame was made. A patch is kept only when it is smaller than the whole form
// chosen, either 40 compressed or 100 stored. The whole is dropped only when every old copy keeps
// a patch. A patch size of 0 means none was made. The last flag forces the whole even with every
// patch kept. The empty file stays stored because 9 is not smaller than 0.
TEST(PackDeltaChoice, FormsBySize) {
  const struct {
    const char* name;
    FormSizes sizes;
    bool compressed, whole;
    std::vector<bool> kept;
  } cases[] = {
      {"CompressedWhenSmaller", {100, 40, {}, false}, true, true, {}},
      {"StoredWhenNotSmaller", {100, 100, {}, false}, false, true, {}},
      {"StoredWithoutAFrame", {100, 0, {}, false}, false, true, {}},
      {"DeltaOnlyWhenEveryCopyHasAPatch", {100, 40, {10, 39}, false}, true, false, {true, true}},
      {"PatchNoSmallerThanTheCompressedWhole",
       {100, 40, {10, 40}, false},
       true,
       true,
       {true, false}},
      {"PatchAgainstTheStoredWhole", {100, 0, {99, 100}, false}, false, true, {true, false}},
      {"NoPatchMadeKeepsTheWhole", {100, 40, {0}, false}, true, true, {false}},
      {"WholeForAVersionThatLacksIt", {100, 40, {10}, true}, true, true, {true}},
      {"EmptyFileStored", {0, 9, {}, false}, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FormChoice choice = ChooseForms(c.sizes);
    EXPECT_EQ(choice.compressed, c.compressed);
    EXPECT_EQ(choice.whole, c.whole);
    EXPECT_EQ(choice.patch_kept, c.kept);
  }
}

TEST(PackDelta, NeedsOld) {
  PackTrees trees({}, {{"a.txt", "a"}});
  // Packing without an old tree, so --delta has nothing to patch from.
  PackRun run = trees.Pack({"--delta"}, false);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("--delta needs --old"), std::string::npos) << run.err;
  // Only the two input trees remain, so the refusal with exit code 2 comes before any medium is
  // created.
  EXPECT_EQ(trees.RootNames(), (std::vector<std::string>{"new", "old"}));
}

// Seeded, so the same seed always gives the same bytes. The cast keeps the low eight bits of each
// 32-bit draw.
std::string Random(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// Text drawn from six words and cut to exactly size bytes. The same seed gives the same text, so a
// later release can share a prefix with an earlier one.
std::string Words(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"hoshi ", "furu ", "yoru ", "no ", "sora ", "ni\n"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += kWords[random() % 6];
  return text.substr(0, size);
}

// An archive of assets of 50 to 150 KB behind nothing: what changes is which
// assets it holds, in which order.
std::string Archive(const std::vector<int>& assets) {
  std::string bytes;
  // Asset n is 50000 + (n % 11) * 9000 bytes, seeded by n. An asset therefore has the same bytes
  // wherever it sits, which lets a patch find a moved asset.
  for (int asset : assets) bytes += Random(50000 + static_cast<size_t>(asset % 11) * 9000, asset);
  return bytes;
}

struct Tree3 {
  Files v1, v2, next;
};

Tree3 Releases() {
  std::vector<int> first;
  // Assets 1 to 30 come to 2,814,000 bytes: 30 times 50000 plus 146 times 9000.
  for (int n = 1; n <= 30; ++n) first.push_back(n);
  std::vector<int> second = first;
  // Index 4 holds asset 5. v2 swaps it for asset 105, which v1 never had.
  second[4] = 105;  // a replaced asset
  // The next release: the last asset moved to the front (from the end of a
  // 2.8 MB file to its start), two inserted, one dropped, one replaced.
  std::vector<int> next = second;
  // Copying the last asset to the front and then popping it moves asset 30 from the end to the
  // start.
  next.insert(next.begin(), next.back());
  next.pop_back();
  next.insert(next.begin() + 10, {201, 202});
  next.erase(next.begin() + 20);
  // Set after the insertion at index 10, so this replaces asset 7.
  next[7] = 307;
  std::string shrink = Words(100000, 4);
  std::string grow = Words(20000, 5);
  Tree3 trees;
  // The data/big.pak and script.txt entries must stay first here, since v2 replaces entries 0 and
  // 1 by index.
  trees.v1 = {{"data/big.pak", Archive(first)}, {"script.txt", Words(50000, 6)},
              {"shrink.dat", shrink},           {"grow.dat", grow},
              {"emptied.dat", Words(3000, 7)},  {"same_empty.dat", ""},
              {"config.ini", "volume=1\n"},     {"gone.txt", "dropped"}};
  trees.v2 = trees.v1;
  trees.v2[0].second = Archive(second);
  trees.v2[1].second = Words(50000, 8);
  trees.v2.push_back({"only_v2.dat", Words(30000, 9)});
  // The next release drops gone.txt, empties emptied.dat, adds new_empty.dat, truncates
  // shrink.dat, extends grow.dat, and keeps same_empty.dat empty.
  trees.next = {{"data/big.pak", Archive(next)},
                {"script.txt", Words(50000, 8) + "more\n"},
                {"shrink.dat", shrink.substr(0, 60000)},
                {"grow.dat", grow + Words(30000, 10)},
                {"emptied.dat", ""},
                {"same_empty.dat", ""},
                {"new_empty.dat", ""},
                {"config.ini", "volume=2\n"},
                {"only_v2.dat", Words(29000, 9) + "changed"}};
  return trees;
}

// Keyed by relative path in a std::map, so comparing two trees does not depend on listing order.
std::map<std::string, std::string> ReadTree(const std::string& dir) {
  Tree tree;
  std::string error;
  EXPECT_TRUE(ListTree(dir, &tree, &error)) << error;
  std::map<std::string, std::string> files;
  for (const TreeFile& file : tree.files)
    EXPECT_TRUE(ReadFile(dir + "/" + file.path, &files[file.path]));
  return files;
}

std::string Piece(const std::string& text, size_t offset, size_t length) {
  return text.substr(offset, length);
}

// The update applied to a copy of an old tree as the updater would apply
// it: every release file not already new built from the source the record
// chooses for the game's bytes (a user-data file only where it is missing),
// then the files the release dropped removed.
void Apply(const std::string& medium, const std::string& game) {
  std::string record, list;
  ASSERT_TRUE(ReadFile(medium + "/update.versions", &record));
  ASSERT_TRUE(ReadFile(medium + "/update.sha256", &list));
  // The buffer holds one slot more than kMaxPayloadLines, then shrinks to the count the lister
  // returns. The next two lists are built the same way.
  std::vector<size_t> payloads(kMaxPayloadLines + 1);
  payloads.resize(ListPayloadLines(record.data(), record.size(), payloads.data(), payloads.size()));
  // Each file line takes at least kMinVersionFileLine bytes, so this bounds how many can fit in
  // the record.
  std::vector<size_t> release(record.size() / kMinVersionFileLine + 1);
  release.resize(ListReleaseFiles(record.data(), record.size(), release.data(), release.size()));
  std::vector<KeepPattern> keep(kMaxKeepPatterns);
  keep.resize(ListKeepPatterns(record.data(), record.size(), keep.data(), keep.size()));
  std::map<std::string, std::string> files = ReadTree(game);
  std::map<std::string, bool> in_release;
  for (size_t line : release) {
    VersionFile file;
    ReadVersionFile(record.data(), line, &file);
    const std::string path = Piece(record, file.path_offset, file.path_length);
    in_release[path] = true;
    auto there = files.find(path);
    // Stays all zero when the game lacks the file, and is passed as such to ChooseBuild.
    unsigned char digest[kSha256Size] = {};
    if (there != files.end()) Sha256Of(there->second, digest);
    // A file whose bytes already match the record's digest is left alone.
    if (there != files.end() && memcmp(digest, file.digest, kSha256Size) == 0) continue;
    bool kept = MatchesKeptPath(record.data(), keep.data(), keep.size(), path.data(), path.size());
    // A user-data file the player already has is never replaced, whatever its bytes.
    if (kept && there != files.end()) continue;
    // The sums list names each file stored whole on the medium under GAME/, after two spaces.
    bool stored = list.find("  GAME/" + path + "\n") != std::string::npos;
    BuildChoice choice =
        ChooseBuild(record.data(), payloads.data(), payloads.size(), path.data(), path.size(),
                    there != files.end() ? kFoundFile : kFoundNothing, digest, stored);
    std::string built;
    if (choice.source == kBuildStored) {
      ASSERT_TRUE(ReadFile(medium + "/GAME/" + path, &built));
    } else {
      // kBuildLacking means the medium holds no source for this game's bytes.
      ASSERT_NE(choice.source, kBuildLacking) << path;
      PayloadLine line;
      ReadPayloadLine(record.data(), choice.line, &line);
      std::string payload;
      ASSERT_TRUE(
          ReadFile(medium + "/" + Piece(record, line.name_offset, line.name_length), &payload));
      // A whole payload decodes on its own. A patch applies to the game's present bytes of this
      // file.
      PayloadStatus status = choice.source == kBuildWhole
                                 ? DecodeWholePayload(payload, line.size, &built)
                                 : ApplyPatchPayload(payload, there->second, line.size, &built);
      ASSERT_EQ(status, kPayloadDone) << path;
    }
    files[path] = built;
  }
  // Files outside the release are removed, except those matching a keep pattern.
  for (auto it = files.begin(); it != files.end();) {
    bool kept = MatchesKeptPath(record.data(), keep.data(), keep.size(), it->first.data(),
                                it->first.size());
    it = in_release.count(it->first) != 0 || kept ? std::next(it) : files.erase(it);
  }
  // Written back as the tree it became, for the comparison.
  for (const auto& [path, bytes] : files) {
    // Removed first, then written anew with the built bytes.
    std::remove((game + "/" + path).c_str());
    FILE* out = fopen((game + "/" + path).c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
  }
  // Removes from disk any file that is not in the final map.
  for (const auto& [path, bytes] : ReadTree(game)) {
    if (files.count(path) == 0) std::remove((game + "/" + path).c_str());
  }
}

TEST(PackDelta, EachOldVersionBecomesTheRelease) {
  const Tree3 trees = Releases();
  Medium root;
  for (const auto& [label, files] :
       {std::make_pair("v1", &trees.v1), std::make_pair("v2", &trees.v2),
        std::make_pair("new", &trees.next)}) {
    root.Folder(label);
    for (const auto& file : *files) root.Write(std::string(label) + "/" + file.first, file.second);
  }
  const std::string medium = root.dir() + "/medium";
  // Two old versions are packed, and config.ini is user data, so it is never patched.
  PackRun run =
      RunPack({"--json", "--delta", "--old", root.dir() + "/v1", "--old", root.dir() + "/v2",
               root.dir() + "/new", medium, "--user-data", "config.ini"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.json["check"]["errors"], 0);

  std::map<std::string, nlohmann::json> forms;
  for (const auto& file : run.json["files"]) forms[file["path"]] = file["delta"];
  const nlohmann::json& big = forms["data/big.pak"];
  EXPECT_EQ(big["form"], "delta-only");
  ASSERT_EQ(big["patches"].size(), 2u);
  // The moved asset costs nothing; the new bytes are three assets.
  EXPECT_LT(big["carried_bytes"].get<uint64_t>(), 2 * 400000u);
  EXPECT_EQ(forms["config.ini"]["form"], "stored");  // user data: whole, never patched
  EXPECT_TRUE(forms["config.ini"]["patches"].empty());
  // v1 lacks this file, so a whole must ship, and only v2 gets a patch.
  EXPECT_NE(forms["only_v2.dat"]["form"], "delta-only");  // v1 lacks it
  EXPECT_EQ(forms["only_v2.dat"]["patches"].size(), 1u);
  EXPECT_EQ(forms["emptied.dat"]["form"], "stored");
  EXPECT_EQ(forms["new_empty.dat"]["form"], "stored");
  // Empty and unchanged in every old version, so it is not copied at all.
  EXPECT_EQ(forms.count("same_empty.dat"), 0u);
  EXPECT_LT(run.json["delta"]["medium_bytes"].get<uint64_t>(),
            run.json["delta"]["whole_medium_bytes"].get<uint64_t>() / 4);

  std::map<std::string, std::string> want;
  for (const auto& file : trees.next) want[file.first] = file.second;
  for (const char* version : {"v1", "v2"}) {
    SCOPED_TRACE(version);
    const std::string game = root.dir() + "/game-" + version;
    root.Folder(std::string("game-") + version);
    // Each game folder starts as an exact copy of its old release.
    for (const auto& file : std::string(version) == "v1" ? trees.v1 : trees.v2) {
      root.Write("game-" + std::string(version) + "/" + file.first, file.second);
    }
    // The dry run builds every file to the record's digest.
    CheckRun check = RunCheck({"--json", "--game", game, medium});
    // The dry run must pass before Apply, so the check and the apply path agree on the same
    // medium.
    EXPECT_EQ(check.exit_code, 0) << check.out;
    nlohmann::json report = nlohmann::json::parse(check.out)["game"];
    EXPECT_EQ(report["verdict"], "update");
    EXPECT_FALSE(report["built"].empty());
    for (const auto& built : report["built"]) EXPECT_TRUE(built["problem"].is_null()) << built;

    Apply(medium, game);
    std::map<std::string, std::string> expected = want;
    // v1 and v2 both hold volume=1, and the kept user-data file is not overwritten.
    expected["config.ini"] = "volume=1\n";  // the player's stays
    EXPECT_EQ(ReadTree(game), expected);
  }
  // A game that lacks the files every version holds: only patches carry
  // them.
  root.Folder("lacking");
  // The v1 bytes of script.txt, so a patch can still rebuild it.
  root.Write("lacking/script.txt", Words(50000, 6));
  CheckRun check = RunCheck({"--json", "--game", root.dir() + "/lacking", medium});
  nlohmann::json report = nlohmann::json::parse(check.out)["game"];
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_EQ(report["verdict"], "refuse");
  // These three files are delta-only, because every old version has them. Without their old bytes
  // nothing can build them, so the check refuses.
  EXPECT_EQ(report["lacking"], nlohmann::json::array({"data/big.pak", "grow.dat", "shrink.dat"}));
}

// Without --delta the medium holds every file as it is and no payload.
TEST(PackDelta, WithoutDeltaNothingChanges) {
  PackTrees trees({{"a.dat", Words(20000, 1)}}, {{"a.dat", Words(20000, 2)}});
  // Packed with the old tree but without --delta.
  PackRun run = trees.Pack({});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(run.json["delta"].is_null());
  std::string record, stored;
  ASSERT_TRUE(ReadFile(trees.medium_dir() + "/update.versions", &record));
  // The record holds no whole or patch payload lines.
  EXPECT_EQ(record.find("\nwhole "), std::string::npos);
  EXPECT_EQ(record.find("\npatch "), std::string::npos);
  ASSERT_TRUE(ReadFile(trees.medium_dir() + "/GAME/a.dat", &stored));
  EXPECT_EQ(stored, Words(20000, 2));
  // No payload folder is created at all.
  EXPECT_EQ(GetFolderState(trees.medium_dir() + "/update.payloads"), FolderState::kMissing);
}

}  // namespace
