/*
 * Reads the process's wide command line and acts on it before any window appears. It opens the log
 * when one is asked for, refuses faulty switches with a logged line (and, outside a silent run,
 * the help box), and shows the help alone when asked. A silent run is carried out here in full
 * through SilentUi, which shows nothing and answers the overwrite question from the chosen policy.
 * FinishInteractiveRun turns a windowed run's end into an exit code, and the endings here pass
 * through Conclude.
 */
#include "frontend/command_line_run.h"

#include "base/portable/heap_buffer.h"
#include "frontend/install_worker.h"
#include "frontend/portable/command_line.h"

namespace zt {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the system's wide text is UTF-16");

constexpr UINT kUiCodePage = 932;  // the installer's texts, whatever the system's code page

constexpr char kUsage[] =
    "使い方: setup.exe [/S] [/SHORTCUTS] [/OVERWRITE=always|newer|never] [/LOG=ファイル] [/D=フォルダ]\n\n"
    "/S\t画面を出さずにインストールします\n"
    "/D=フォルダ\tインストール先 (最後に置き、引用符で囲みません)\n"
    "/SHORTCUTS\tショートカットを作成します (/S のとき)\n"
    "/OVERWRITE=\t既存のファイルを always 上書き、newer 新しければ上書き、never 残す (既定、/S のとき)\n"
    "/LOG=ファイル\tしたことを UTF-8 のテキストに記録します\n"
    "/?\tこの説明\n\n"
    "終了コード: 0 完了、1 失敗、2 キャンセル";

// A silent run's answers: no window, the policy for every existing file,
// and no cancel but the system's own end of the process.
class SilentUi final : public ExtractionUi {
 public:
  explicit SilentUi(OverwritePolicy policy) : policy_(policy) {}
  void RunStarted() override {}
  void RunEnded() override {}
  void ShowCount(uint32_t, uint32_t) override {}
  void ShowName(const char*) override {}
  void ShowBytes(uint64_t, uint64_t, uint64_t, uint64_t) override {}
  // Returns only the run-wide modes (3 to 5), so DecideOverwrite keeps the first answer and never
  // asks again. A policy outside the three cases falls out of the switch and keeps files, as
  // kNever does.
  uint32_t AskOverwrite(const OverwriteQuery&) override {
    switch (policy_) {
      case OverwritePolicy::kAlways: return OverwriteAll;
      case OverwritePolicy::kNewer: return OverwriteAllIfNewer;
      case OverwritePolicy::kNever: break;
    }
    return SkipAll;
  }
  bool StopRequested() override { return false; }

 private:
  const OverwritePolicy policy_;
};

// What went wrong before any install: the fault and the text it concerns.
struct Fault {
  const char* what;
  const wchar_t* text;
  int length;
};

const char* Describe(CommandLineError error) {
  switch (error) {
    case CommandLineError::kUnknownSwitch: return "unknown switch";
    case CommandLineError::kBadValue: return "bad value";
    case CommandLineError::kRepeated: return "switch given twice";
    case CommandLineError::kHelpWhenSilent: return "/? cannot be shown in a silent run";
    case CommandLineError::kNone: break;
  }
  return "";
}

// Converts the text to UTF-16 and writes it at *used, with a terminator. *used then counts
// characters without that terminator, so the next append writes over it. Text that would not fit
// is dropped whole, not cut.
void AppendWide(const char* cp932, HeapBuffer* buffer, size_t* used) {
  const int length = MultiByteToWideChar(kUiCodePage, 0, cp932, -1, nullptr, 0);
  if (length <= 0) return;
  wchar_t* text = reinterpret_cast<wchar_t*>(buffer->data()) + *used;
  if (*used + size_t(length) > buffer->size() / sizeof(wchar_t)) return;
  MultiByteToWideChar(kUiCodePage, 0, cp932, -1, text, length);
  *used += size_t(length) - 1;
}

// The switches' help, after the fault when there is one. Only ever shown in
// a run with windows.
void ShowUsage(const InstallContext& context, const Fault* fault) {
  HeapBuffer buffer;
  // Each code page 932 character is one or two bytes and becomes one UTF-16 unit, so sizeof kUsage
  // bounds the usage text. The extra 256 cover the fault's description, the separators and the
  // terminator.
  const size_t capacity = sizeof kUsage + 256 + (fault ? size_t(fault->length) : 0);
  if (!buffer.Allocate(capacity * sizeof(wchar_t))) return;
  size_t used = 0;
  if (fault) {
    AppendWide(fault->what, &buffer, &used);
    wchar_t* text = reinterpret_cast<wchar_t*>(buffer.data());
    if (fault->length) {
      text[used++] = L':';
      text[used++] = L' ';
      for (int i = 0; i < fault->length; ++i) text[used++] = fault->text[i];
    }
    text[used++] = L'\n';
    text[used++] = L'\n';
    text[used] = 0;
  }
  AppendWide(kUsage, &buffer, &used);
  wchar_t title[kTextCapacity];
  // A title that cannot be converted becomes empty rather than keeping the message from showing.
  if (!MultiByteToWideChar(kUiCodePage, 0, context.Settings.WindowTitle, -1, title, kTextCapacity)) title[0] = 0;
  MessageBoxW(nullptr, reinterpret_cast<wchar_t*>(buffer.data()), title,
              MB_OK | (fault ? MB_ICONERROR : MB_ICONINFORMATION));
}

// The exit code once the log had its last word: a record that could not be
// written whole fails the run, whatever else happened.
int Conclude(InstallLog& log, int exit_code) {
  char line[16];
  wsprintfA(line, "%d", log.failed() ? kExitFailed : exit_code);
  log.Line("exit code", line);
  return log.failed() ? kExitFailed : exit_code;
}

// A silent run shows no help, so its refusal is known only from the log and the exit code.
int Refuse(InstallContext& context, bool silent, const Fault& fault) {
  context.Log.WideLine(fault.what, fault.text, fault.length);
  if (!silent) ShowUsage(context, &fault);
  return Conclude(context.Log, kExitFailed);
}

int ConcludeFailure(InstallContext& context) {
  char line[96];
  wsprintfA(line, "failed at %s", context.FailedStep ? context.FailedStep : "the install");
  context.Log.Line("result", line);
  return Conclude(context.Log, kExitFailed);
}

// The folder in the ANSI code page, which every later step uses; false when
// the code page cannot spell it or it does not fit.
bool ToAnsiFolder(const wchar_t* text, int length, char* folder) {
  BOOL lossy = FALSE;
  // One byte is held back for the terminator, and a folder that does not fit makes the call return
  // 0. With WC_NO_BEST_FIT_CHARS, a character with no exact match sets lossy instead of being
  // replaced by a look-alike.
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, folder, kTextCapacity - 1,
                                       nullptr, &lossy);
  if (size <= 0 || lossy) return false;
  folder[size] = '\0';
  return true;
}

int RunSilently(InstallContext& context, OverwritePolicy policy) {
  SilentUi ui(policy);
  if (RunInstall(context, ui) == kOk) {
    context.Log.Line("result", "installed");
    return Conclude(context.Log, kExitInstalled);
  }
  return ConcludeFailure(context);
}

}  // namespace

bool TakeCommandLine(InstallContext& context, int* exit_code) {
  const wchar_t* line = GetCommandLineW();
  // wchar_t and char16_t have the same size (checked above), so the parser reads the system's own
  // buffer, and every span it returns indexes into line.
  const CommandLineOptions options = ParseCommandLine(reinterpret_cast<const char16_t*>(line));
  const auto at = [line](TextSpan span) { return Fault{nullptr, line + span.start, int(span.length)}; };

  // Opened before any other check, so that each refusal below and the run line reach the log.
  if (options.has_log) {
    HeapBuffer path;
    bool opened = false;
    // The span has no terminator in the command line, so it is copied with one for Open.
    if (path.Allocate((options.log.length + 1) * sizeof(wchar_t))) {
      wchar_t* text = reinterpret_cast<wchar_t*>(path.data());
      for (size_t i = 0; i < options.log.length; ++i) text[i] = line[options.log.start + i];
      text[options.log.length] = 0;
      opened = context.Log.Open(text) == kOk;
    }
    if (!opened) {
      Fault fault = at(options.log);
      fault.what = "the log cannot be written";
      *exit_code = Refuse(context, options.silent, fault);
      return false;
    }
  }
  context.Log.Line("run", options.silent ? "silent" : "with windows");

  if (options.error != CommandLineError::kNone) {
    Fault fault = at(options.error_at);
    fault.what = Describe(options.error);
    *exit_code = Refuse(context, options.silent, fault);
    return false;
  }
  // Help ends the command-line handling with the success code once the box is closed.
  if (options.help) {
    ShowUsage(context, nullptr);
    *exit_code = Conclude(context.Log, kExitInstalled);
    return false;
  }
  if (options.has_destination &&
      !ToAnsiFolder(line + options.destination.start, int(options.destination.length), context.Settings.Destination)) {
    Fault fault = at(options.destination);
    fault.what = "the destination cannot be spelled in code page 932";
    *exit_code = Refuse(context, options.silent, fault);
    return false;
  }
  // True means only that the caller shows its windows. A silent run finishes here with its exit
  // code.
  if (!options.silent) return true;
  context.CreateShortcuts = options.shortcuts ? 1 : 0;
  *exit_code = RunSilently(context, options.overwrite);
  return false;
}

// kFailed and any value outside the three cases log the failed step.
int FinishInteractiveRun(InstallContext& context) {
  switch (context.End) {
    case InstallEnd::kCompleted:
      context.Log.Line("result", "installed");
      return Conclude(context.Log, kExitInstalled);
    case InstallEnd::kCancelled:
      context.Log.Line("result", "cancelled");
      return Conclude(context.Log, kExitCancelled);
    case InstallEnd::kFailed:
      break;
  }
  return ConcludeFailure(context);
}

}  // namespace zt
