#include "copy/copy_dialog.h"

#include <string.h>

#include "commit/commit.h"
#include "commit/stage_folder.h"
#include "commit/stage_paths.h"
#include "copy/copy_file.h"
#include "copy/copy_paths.h"
#include "copy/copy_progress.h"
#include "copy/entry_folders.h"
#include "copy/leftover_temps.h"
#include "copy/medium.h"
#include "copy/payload_stage.h"
#include "copy/step_pace.h"
#include "preflight/preflight.h"
#include "preflight/preflight_text.h"
#include "res/resource.h"
#include "run/run_state.h"
#include "settings/settings.h"
#include "text/format.h"
#include "text/sjis.h"
#include "text/texts.h"
#include "ui/message_box.h"
#include "verify/hash_list.h"
#include "verify/medium_proof.h"
#include "versions/payload_plan.h"
#include "win/long_path.h"
#include "win/message_pump.h"
#include "win/now_ms.h"
#include "win/wide_text.h"
#include "win/window_text.h"

constexpr UINT_PTR kCopyTimer = 123;

static_assert(kQueuedKey == QS_KEY && kQueuedMouseMove == QS_MOUSEMOVE &&
                  kQueuedMouseButton == QS_MOUSEBUTTON && kQueuedTimer == QS_TIMER &&
                  kQueuedPaint == QS_PAINT && kQueuedHotKey == QS_HOTKEY &&
                  kQueuedRawInput == QS_RAWINPUT,
              "the queue bits are Windows' own");

// The copy proves every payload it will decode, stages every new file
// beside the game, then commits them all at once; until the commit, the
// game is as it was.
enum CopyPhase { kProving, kStaging, kCommitting, kOver };

// A step is due whenever step_count differs from step_mark; while one runs
// (and while a box of it runs a nested message loop) they are equal.
// step_count counts steps, not files: a step copies several.
static int step_count;
static int step_mark;
static CopyPhase phase;
// The medium's folder as the texts show it; the files are opened through
// kMediumRoot.
static char source_root[1024];
static char current_file[1024];
static CopyPaths copy_paths;
// The payload that builds the entry in progress, when one does; its path
// on the medium then stands in copy_paths.source_path.
static bool current_built;
static PayloadLine current_payload;
static char payload_path[1024];
static char staged_path[1024];
static char stage_new[1024];
static char shown_source[1024];
static char status_text[1024];
static StatusPace status_pace;
static char failure_text[1024];
static double step_started;
// Set while a step runs: a close then waits for it to let go of its file.
static bool step_running;
static bool staging_made;
// Set once EndDialog has been called: a copy under way stops at its next
// chunk and no further step starts.
static bool copy_ended;
// Set when the commit is over. The dialog manager also sends IDOK when the
// user presses Enter; that must not end the update before it.
static bool list_done;

static unsigned long long SourceSize(const char* source_path) {
  wchar_t wide[1024];
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!ToWidePath(source_path, wide, 1024) ||
      !GetFileAttributesExW(wide, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return 0;
  }
  return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

static bool EntryCopied(const char* entry) {
  return BuildCopyPaths(kMediumRoot, settings.path, install_dir, entry, &copy_paths) ==
         kCopyPathsReady;
}

// Temporary copies that an older updater's killed run left beside the
// game's files go, once per folder: a folder of thousands of entries is
// searched once, not once for each of them.
static void SweepLeftoverTemps() {
  static size_t folders[kMaxFiles];
  size_t count = EntryFolders(kCopyMask, EntryCopied, folders, kMaxFiles);
  for (size_t i = 0; i < count; ++i) {
    if (BuildCopyPaths(kMediumRoot, settings.path, install_dir, settings.files[folders[i]].name,
                       &copy_paths) == kCopyPathsReady) {
      RemoveLeftoverTemps(copy_paths.dest_dir);
    }
  }
}

// The entry's paths, with its payload's path on the medium as its source
// when a payload builds it. False when they do not fit.
static bool BuildEntryPaths() {
  current_built = EntryPayload(LastSelectedIndex(), &current_payload);
  if (BuildCopyPaths(kMediumRoot, settings.path, install_dir, current_file, &copy_paths) !=
      kCopyPathsReady) {
    return false;
  }
  if (!current_built) return true;
  return PayloadPathOf(current_payload, payload_path, sizeof payload_path) &&
         FormatText(copy_paths.source_path, sizeof copy_paths.source_path, "%s\\%s", kMediumRoot,
                    payload_path);
}

// The bytes the staging of the entry makes: a built file's size, a copied
// one's source's, none when its paths do not fit.
static unsigned long long StagedBytes() {
  bool ready = BuildEntryPaths();
  if (current_built) return current_payload.size;
  return ready ? SourceSize(copy_paths.source_path) : 0;
}

// The bar spans the payloads to prove, at their sizes on the medium, then
// the bytes of every selected entry, a built one at the size it is built
// to: proving a large payload takes a while of its own. The proving passes
// over an entry whose paths do not fit, and so does its plan.
static void PlanProgress(HWND dialog) {
  ClearProgressPlan();
  SelectFiles(kCopyMask);
  while (NextSelectedFile(current_file, sizeof current_file) == 0) {
    if (BuildEntryPaths() && current_built) PlanEntry(SourceSize(copy_paths.source_path));
  }
  SelectFiles(kCopyMask);
  while (NextSelectedFile(current_file, sizeof current_file) == 0) {
    PlanEntry(StagedBytes());
  }
  SweepLeftoverTemps();
  StartProgress(dialog);
}

static void EndCopy(HWND dialog, unsigned char outcome) {
  copy_ended = true;
  phase = kOver;
  EndDialog(dialog, 1);
  proceed = outcome;
}

// The game has not changed: the staging goes, and the run ends. Called
// only where no staged file is open.
static void DropUpdate(HWND dialog) {
  RemoveStageFolder(install_dir);
  EndCopy(dialog, 0);
}

static void StartCopy(HWND dialog) {
  proceed = 0;
  ReadSourceRoot(source_root, sizeof source_root);
  step_count = 0;
  step_mark = -1;
  phase = kProving;
  step_running = false;
  staging_made = false;
  copy_ended = false;
  list_done = false;
  StartStatusPace(&status_pace);
  PlanProgress(dialog);
  // The first step waits for the tick, after the dialog's first paint; the
  // tick also brings every step that is not posted.
  SetTimer(dialog, kCopyTimer, kStepTimerMs, nullptr);
  SelectFiles(kCopyMask);
}

static void ShowCopyStatus(HWND dialog) {
  ShownSourcePath(source_root, copy_paths.source_path, shown_source, sizeof shown_source);
  FormatText(status_text, sizeof status_text, kTextCopyStatus, shown_source, copy_paths.dest_path);
  SetControlText932(dialog, IDC_COPY_STATUS, status_text);
}

// Setting the text repaints it at once (Wine's static control does); with
// hundreds of small files a second, that would cost more than the copies.
static void ShowStatusOfNewFile(HWND dialog) {
  if (StatusOnNewFile(&status_pace, NowMs())) ShowCopyStatus(dialog);
}

// A box names the file, and the text above it must name the same one.
static void ShowStatusBeforeBox(HWND dialog) {
  if (StatusBeforeBox(&status_pace, NowMs())) ShowCopyStatus(dialog);
}

static bool BetweenChunks(void* context, unsigned long long copied) {
  HWND dialog = static_cast<HWND>(context);
  ShowEntryProgress(dialog, copied);
  if (StatusDueNow(&status_pace, NowMs())) ShowCopyStatus(dialog);
  PumpMessages(dialog);
  return !copy_ended;
}

// From the timer and from a posted ID_COPY_NEXT. Either may come while a
// step runs (its chunks and its boxes pump messages), and then finds
// step_count equal to step_mark. The dialog manager shows the dialog only
// once its queue is empty: a step that came first would copy unseen, and
// the steps posted after it would keep the dialog hidden to the end.
static void RequestStep(HWND dialog) {
  if (step_count != step_mark && !copy_ended && IsWindowVisible(dialog)) {
    SendMessageW(dialog, WM_COMMAND, ID_COPY_STEP, step_count);
  }
}

static void BringNextStep(HWND dialog) {
  DWORD queued = HIWORD(GetQueueStatus(kOvertakenByPost));
  if (ChooseNextStepBy(queued) == kPostNextStep) PostMessageW(dialog, WM_COMMAND, ID_COPY_NEXT, 0);
}

// Each failure is told once, in its own box, and ends the update with the
// game as it was.
static void FailCopy(HWND dialog, bool paths_built) {
  ShowStatusBeforeBox(dialog);
  if (paths_built) {
    ShownSourcePath(source_root, copy_paths.source_path, shown_source, sizeof shown_source);
    FormatText(failure_text, sizeof failure_text, kTextCopyFailed, shown_source,
               copy_paths.dest_path);
  } else {
    FormatCopyFailedText(settings.path, install_dir, current_file, failure_text,
                         sizeof failure_text);
  }
  ShowMessage(dialog, failure_text, kCaptionCopyFailed);
  DropUpdate(dialog);
}

// With the medium gone every entry left would fail the same way.
static void FailForLostMedium(HWND dialog) {
  ShowStatusBeforeBox(dialog);
  ShowMessage(dialog, kTextMediumLost, kCaptionUpdateFailed);
  DropUpdate(dialog);
}

// A file whose bytes are not the ones the medium's list vouches for is named
// as it lies on the medium, where the publisher can look for it.
static void FailForDamagedFile(HWND dialog) {
  ShowStatusBeforeBox(dialog);
  char medium_path[1024];
  if (current_built) {
    PayloadPathOf(current_payload, medium_path, sizeof medium_path);
  } else {
    MediumPathOf(current_file, medium_path, sizeof medium_path);
  }
  FormatText(failure_text, sizeof failure_text, kTextFileDamaged, medium_path);
  ShowMessage(dialog, failure_text, kCaptionCopyFailed);
  DropUpdate(dialog);
}

// The entry's new file, whole and checked, in the staging folder: copied,
// or built from its payload (a patch from the game's own file).
static CopyOutcome StageEntry(HWND dialog) {
  if (!StagedPath(install_dir, kStageNew, current_file, staged_path, sizeof staged_path)) {
    return kCopyFailed;
  }
  CreateEntryFolders(staged_path, strlen(stage_new) + 1);
  ShowStatusOfNewFile(dialog);
  unsigned char digest[kSha256Size];
  const unsigned char* expected = nullptr;
  if (MediumListApplies()) {
    expected = digest;
    // Checked for every entry at start; a miss here is a damaged list.
    if (!NewFileDigest(current_file, digest)) return kCopyDamaged;
  }
  wchar_t source[1024];
  wchar_t staged[1024];
  wchar_t old_file[1024];
  if (!ToWidePath(copy_paths.source_path, source, 1024) || !ToWidePath(staged_path, staged, 1024) ||
      !ToWidePath(copy_paths.dest_path, old_file, 1024)) {
    return kCopyFailed;
  }
  if (current_built) {
    return StagePayload(source, current_payload, old_file, staged, BetweenChunks, dialog);
  }
  return CopyInChunks(source, staged, BetweenChunks, dialog, expected);
}

// A source that cannot be read: the medium taken away, or a failure of
// its own.
static void FailForSource(HWND dialog, CopyOutcome outcome, bool paths_built) {
  const char* name = current_built ? payload_path + kPayloadFolderLength : current_file;
  if (outcome == kCopyDamaged) {
    FailForDamagedFile(dialog);
  } else if (outcome == kCopyFailed && SourceFolderGone(copy_paths.source_path, name)) {
    FailForLostMedium(dialog);
  } else if (outcome == kCopyFailed) {
    FailCopy(dialog, paths_built);
  }
}

// Every payload that the staging will decode is proven against the list
// first, before the staging folder is made: the decoder never reads a byte
// that the list does not vouch for. False when the proving is over: every
// payload proven (the staging comes next), or the update ended.
static bool ProveNextPayload(HWND dialog) {
  while (NextSelectedFile(current_file, sizeof current_file) == 0) {
    // An entry whose paths do not fit is the staging's to report.
    if (!BuildEntryPaths() || !current_built) continue;
    ShowStatusOfNewFile(dialog);
    wchar_t payload[1024];
    CopyOutcome outcome = kCopyFailed;
    if (ToWidePath(copy_paths.source_path, payload, 1024)) {
      outcome = ProvePayload(payload, current_payload, BetweenChunks, dialog);
    }
    if (outcome == kCopyStopped || copy_ended) return false;
    if (outcome != kCopyDone) {
      FailForSource(dialog, outcome, true);
      return false;
    }
    FinishEntryProgress(dialog);
    return true;
  }
  SelectFiles(kCopyMask);
  phase = kStaging;
  return false;
}

// False when the staging is over: the end of the list, or ended while a
// file was on its way.
static bool StageNextEntry(HWND dialog) {
  if (NextSelectedFile(current_file, sizeof current_file) != 0) {
    FillProgress(dialog);
    return false;
  }
  CopyOutcome outcome = kCopyFailed;
  bool paths_built = BuildEntryPaths();
  if (paths_built) outcome = StageEntry(dialog);
  // Closed while the file was on its way: the file is closed now.
  if (outcome == kCopyStopped || copy_ended) {
    RemoveStageFolder(install_dir);
    return false;
  }
  FailForSource(dialog, outcome, paths_built);
  if (copy_ended) return false;
  FinishEntryProgress(dialog);
  return true;
}

static bool MoreTime(void*) {
  return StepHasTime(step_started, NowMs());
}

static void StartCommitting(HWND dialog);

// Another program took a game file after the checks (the game started
// again, a scan): every rename was undone. Retry commits again from the
// staging, which is still there; Cancel removes it.
static void AskAboutBlockedCommit(HWND dialog) {
  FormatFileInUse(BlockedCommitName(), BlockedCommitFile(), failure_text, sizeof failure_text);
  bool retry = AskRetry(dialog, failure_text, kCaptionUpdateFailed);
  if (retry && !copy_ended) {
    StartCommitting(dialog);
  } else {
    DropUpdate(dialog);
  }
}

static void StartCommitting(HWND dialog) {
  const char* entry = nullptr;
  switch (PlanCommit(install_dir, &entry)) {
    case kCommitPlanned:
      phase = kCommitting;
      return;
    case kCommitFolderInWay:
      CopyText(current_file, sizeof current_file, entry);
      FailCopy(dialog, BuildCopyPaths(kMediumRoot, settings.path, install_dir, current_file,
                                      &copy_paths) == kCopyPathsReady);
      return;
    case kCommitUnwritable:
      FormatNotWritableText(install_dir, failure_text, sizeof failure_text);
      ShowMessage(dialog, failure_text, kCaptionUpdateFailed);
      DropUpdate(dialog);
      return;
  }
}

static void CommitSome(HWND dialog) {
  switch (ContinueCommit(MoreTime, nullptr)) {
    case kCommitGoing:
      return;
    case kCommitFinished:
      list_done = true;
      SendMessageW(dialog, WM_COMMAND, IDOK, 0);
      return;
    case kCommitBlocked:
      AskAboutBlockedCommit(dialog);
      return;
  }
}

// Whole files until the step's time is up; a large file takes its own time,
// its chunks letting the dialog answer. The commit's renames go in steps of
// the same time. Once the copy is over, step_count stays: no tick or posted
// step still queued starts another.
static void Stage(HWND dialog) {
  if (!staging_made) {
    staging_made = MakeStageFolder(install_dir);
    if (!staging_made) {
      FormatNotWritableText(install_dir, failure_text, sizeof failure_text);
      ShowMessage(dialog, failure_text, kCaptionUpdateFailed);
      DropUpdate(dialog);
      return;
    }
  }
  do {
    if (!StageNextEntry(dialog)) {
      if (!copy_ended) StartCommitting(dialog);
      return;
    }
  } while (MoreTime(nullptr));
}

// Payloads until the step's time is up, as the staging's files.
static void Prove(HWND dialog) {
  while (ProveNextPayload(dialog)) {
    if (!MoreTime(nullptr)) return;
  }
}

static void RunCopyStep(HWND dialog, LPARAM requested) {
  step_mark = static_cast<int>(requested);
  step_started = NowMs();
  step_running = true;
  if (phase == kProving) {
    Prove(dialog);
  } else if (phase == kStaging) {
    Stage(dialog);
  } else if (phase == kCommitting) {
    CommitSome(dialog);
  }
  step_running = false;
  if (copy_ended || list_done) return;
  ++step_count;
  BringNextStep(dialog);
}

// The close box. A step under way (a file on its way, a box of its own)
// stops at its next chunk and removes the staging itself, once its file is
// closed. A commit under way is undone.
static void CloseCopy(HWND dialog) {
  if (phase == kOver) return;
  if (step_running) {
    EndCopy(dialog, 0);
    return;
  }
  if (phase == kCommitting) UndoCommit();
  DropUpdate(dialog);
}

// Windows may end the process as soon as this returns: no further step
// starts, and a staging under way goes now, the file on its way included
// (it is shared for deletion), rather than wait in the game folder for the
// next run. A commit under way is left to its journal.
static void EndForSession(HWND dialog) {
  bool staging = phase == kStaging;
  EndCopy(dialog, 0);
  if (staging) RemoveStageFolder(install_dir);
}

INT_PTR CALLBACK CopyDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      StageAreaPath(install_dir, kStageNew, stage_new, sizeof stage_new);
      StartCopy(dialog);
      return TRUE;
    case WM_TIMER:
      RequestStep(dialog);
      return FALSE;
    case WM_ENDSESSION:  // the user logs off or the system shuts down
      if (wparam) EndForSession(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case ID_COPY_STEP:
          RunCopyStep(dialog, lparam);
          return FALSE;
        case ID_COPY_NEXT:  // posted by a step when nothing else waited
          RequestStep(dialog);
          return FALSE;
        case IDOK:  // the end of the commit, or the Enter key
          if (list_done) EndCopy(dialog, 1);
          return TRUE;
        case IDCANCEL:  // the close box
          CloseCopy(dialog);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}
