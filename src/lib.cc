// The module's root: the export rows, the module entry and the two native callbacks.
// Callbacks are noexcept: a failure becomes a thrown JavaScript error or a rejected Promise,
// and exhausted memory ends the process; no C++ exception reaches the host.
#include <node_api.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "binding/call_error.h"
#include "binding/convert.h"
#include "binding/export_table.h"
#include "binding/fault_injection.h"
#include "binding/fs_error.h"
#include "binding/napi_table.h"
#include "binding/sentences.h"
#include "diff/snapshot_diff.h"
#include "listing/system_error.h"
#include "listing/walk.h"
#include "support/fatal.h"

namespace quillbar {
namespace {

using binding::CallError;
using binding::CallStatus;
using binding::napi;
using binding::Result;

// The value a callback returns: its result, or null after throwing its failure.
napi_value finish_call(napi_env env, Result<napi_value> result) {
  if (result.ok()) return result.value();
  binding::throw_call_error(env, std::move(result).error());
  return nullptr;
}

// ---- diffSnapshots ------------------------------------------------------------------------

Result<napi_value> make_snapshot_diff_object(napi_env env, const diff::SnapshotDiff& result) {
  napi_value object = nullptr;
  QUILLBAR_TRY(binding::check(napi().create_object(env, &object)));
  QUILLBAR_ASSIGN(napi_value text, binding::js_string_from(env, result.text));
  QUILLBAR_TRY(binding::set_named_field(env, object, "text", text));
  QUILLBAR_ASSIGN(napi_value added, binding::js_u32_from(env, result.added));
  QUILLBAR_TRY(binding::set_named_field(env, object, "added", added));
  QUILLBAR_ASSIGN(napi_value removed, binding::js_u32_from(env, result.removed));
  QUILLBAR_TRY(binding::set_named_field(env, object, "removed", removed));
  QUILLBAR_ASSIGN(napi_value changed, binding::js_bool_from(env, result.changed));
  QUILLBAR_TRY(binding::set_named_field(env, object, "changed", changed));
  return object;
}

Result<napi_value> run_diff_snapshots(napi_env env, napi_callback_info info) {
  QUILLBAR_ASSIGN(auto args, binding::read_call_args<3>(env, info));
  // Equal strings have equal UTF-8, so they compare as identical texts without being copied.
  // Strings that differ can still have equal UTF-8 (lone surrogates all become U+FFFD); the
  // bytes decide those below. The context is checked in both cases.
  if (binding::same_js_string(env, args[0], args[1])) {
    QUILLBAR_TRY(binding::read_optional_u32_arg(env, args[2]));
    return make_snapshot_diff_object(env, diff::SnapshotDiff{});
  }
  QUILLBAR_ASSIGN(binding::Utf8Text old_text, binding::read_string_arg(env, args[0]));
  QUILLBAR_ASSIGN(binding::Utf8Text new_text, binding::read_string_arg(env, args[1]));
  QUILLBAR_ASSIGN(auto context, binding::read_optional_u32_arg(env, args[2]));
  diff::SnapshotDiff result = diff::snapshot_diff(old_text.view(), new_text.view(),
                                                  context.value_or(diff::DEFAULT_CONTEXT_LINES));
  // The texts are no longer needed; dropping them first lowers the call's peak memory.
  old_text.reset();
  new_text.reset();
  return make_snapshot_diff_object(env, result);
}

napi_value diff_snapshots(napi_env env, napi_callback_info info) noexcept {
  return support::run_guarded([&] { return finish_call(env, run_diff_snapshots(env, info)); });
}

// ---- listProjectFiles ---------------------------------------------------------------------

// Identifies this module's work items in the host's async resource tracking.
constexpr std::string_view LIST_FILES_RESOURCE_NAME = "quillbar_native.listProjectFiles";

// The system call that Node's fs names when it cannot read a directory's entries.
constexpr std::string_view ROOT_SYSCALL = "scandir";

// One listing request, handed from the JavaScript thread to a worker and back. The root is
// bound to the current directory on the JavaScript thread, when the call is made.
struct ListFilesTask {
  explicit ListFilesTask(std::string root_text) : root(std::move(root_text)) {}
  listing::ListingRoot root;
  listing::ProjectListing listing;
  napi_deferred deferred = nullptr;
  napi_async_work work = nullptr;
};

// Owns async work until it is queued; unqueued work is deleted with its owner.
class PendingWork {
 public:
  PendingWork(napi_env env, napi_async_work work) noexcept : env_(env), work_(work) {}
  PendingWork(const PendingWork&) = delete;
  PendingWork& operator=(const PendingWork&) = delete;
  ~PendingWork() {
    if (work_ != nullptr) static_cast<void>(napi().delete_async_work(env_, work_));
  }
  void release() noexcept { work_ = nullptr; }

 private:
  napi_env env_;
  napi_async_work work_;
};

void execute_list_files(napi_env, void* data) noexcept {
  support::run_guarded([&] {
    auto* task = static_cast<ListFilesTask*>(data);
    task->listing = listing::list_project_paths(task->root);
  });
}

// The array of the listed paths, in their sorted order.
Result<napi_value> make_path_array(napi_env env, const listing::ListedPaths& paths) {
  napi_value array = nullptr;
  QUILLBAR_TRY(binding::check(napi().create_array_with_length(env, paths.size(), &array),
                              binding::sentence::RESULT_ARRAY));
  for (std::uint32_t index = 0; index < paths.size(); ++index) {
    QUILLBAR_ASSIGN(napi_value path, binding::js_string_from(env, paths.path(index)));
    napi_status set = napi().set_element(env, array, index, path);
    if (set != napi_ok) return CallError(set, binding::sentence::element_set(index));
  }
  return array;
}

// The rejection of a listing that a shortage left incomplete.
CallError shortage_error(listing::Shortage shortage) {
  switch (shortage) {
    case listing::Shortage::ProcessDescriptors:
      return CallError(CallStatus::Emfile,
                       std::string(binding::sentence::OUT_OF_PROCESS_DESCRIPTORS));
    case listing::Shortage::SystemDescriptors:
      return CallError(CallStatus::Enfile, std::string(binding::sentence::OUT_OF_SYSTEM_FILES));
    case listing::Shortage::KernelMemory:
    case listing::Shortage::None:
      break;
  }
  return CallError(CallStatus::Enomem, std::string(binding::sentence::OUT_OF_KERNEL_MEMORY));
}

// The value that settles a listing's Promise, and whether it rejects it.
struct Settlement {
  napi_value value = nullptr;
  bool rejects = false;
};

// The rejection of a root that the system refuses, shaped like the error of fs.readdir.
Result<Settlement> root_rejection(napi_env env, const std::string& root,
                                  const listing::ProjectListing& walked) {
  napi_value error = nullptr;
  if (walked.root_has_nul) {
    QUILLBAR_ASSIGN(error, binding::make_nul_argument_error(env, "root", root));
  } else {
    const listing::SystemErrorName name = listing::describe_system_error(walked.root_error);
    QUILLBAR_ASSIGN(error, binding::make_system_error(env, {name.code, name.node_errno,
                                                            name.description, ROOT_SYSCALL, root}));
  }
  return Settlement{error, true};
}

// How a listing whose work ended with `status` settles: with its array, or with the failure
// that kept it from being whole.
Result<Settlement> listing_outcome(napi_env env, napi_status status, const std::string& root,
                                   const listing::ProjectListing& walked) {
  if (status != napi_ok) return CallError(status, std::string());
  if (walked.root_has_nul || walked.root_error != 0) return root_rejection(env, root, walked);
  if (walked.shortage != listing::Shortage::None) return shortage_error(walked.shortage);
  if (walked.fan_out_path) {
    return CallError(CallStatus::LinkFanOut, binding::sentence::link_fan_out(
                                                 *walked.fan_out_path, listing::MAX_LINK_ARRIVALS));
  }
  QUILLBAR_ASSIGN(napi_value array, make_path_array(env, walked.paths));
  return Settlement{array, false};
}

void settle_list_files(napi_env env, napi_status status, ListFilesTask& task) {
  const listing::ProjectListing walked = std::move(task.listing);
  if (status == napi_cancelled) return;
  Result<Settlement> outcome = listing_outcome(env, status, task.root.text(), walked);
  if (outcome.ok() && !outcome.value().rejects) {
    static_cast<void>(napi().resolve_deferred(env, task.deferred, outcome.value().value));
    return;
  }
  napi_value error =
      outcome.ok() ? outcome.value().value : binding::to_js_error(env, std::move(outcome).error());
  if (error != nullptr) static_cast<void>(napi().reject_deferred(env, task.deferred, error));
}

void complete_list_files(napi_env env, napi_status status, void* data) noexcept {
  std::unique_ptr<ListFilesTask> task(static_cast<ListFilesTask*>(data));
  support::run_guarded([&] {
    settle_list_files(env, binding::observed_complete_status(status), *task);
    static_cast<void>(napi().delete_async_work(env, task->work));
  });
}

// Resolves a Promise that was never handed out with `undefined`, so that its deferred handle
// is released; nobody can observe that Promise.
void release_unreturned_promise(napi_env env, napi_deferred deferred) {
  napi_value undefined = nullptr;
  if (napi().get_undefined(env, &undefined) == napi_ok)
    static_cast<void>(napi().resolve_deferred(env, deferred, undefined));
}

// Creates and queues the work of `task`, which from then on belongs to the queued work.
binding::Status queue_list_files(napi_env env, napi_value resource,
                                 std::unique_ptr<ListFilesTask> task) {
  napi_value name = nullptr;
  QUILLBAR_TRY(binding::check(napi().create_string_utf8(env, LIST_FILES_RESOURCE_NAME.data(),
                                                        LIST_FILES_RESOURCE_NAME.size(), &name)));
  QUILLBAR_TRY(binding::check(napi().create_async_work(
      env, resource, name, execute_list_files, complete_list_files, task.get(), &task->work)));
  PendingWork pending(env, task->work);
  QUILLBAR_TRY(binding::check(napi().queue_async_work(env, task->work)));
  // The completion takes the task back on its first line.
  pending.release();
  static_cast<void>(task.release());
  return binding::Done{};
}

Result<napi_value> run_list_project_files(napi_env env, napi_callback_info info) {
  QUILLBAR_ASSIGN(auto args, binding::read_call_args<1>(env, info));
  QUILLBAR_ASSIGN(binding::Utf8Text root, binding::read_string_arg(env, args[0]));
  napi_value resource = nullptr;
  QUILLBAR_TRY(binding::check(napi().create_object(env, &resource)));
  napi_value promise = nullptr;
  auto task = std::make_unique<ListFilesTask>(std::string(root.view()));
  QUILLBAR_TRY(binding::check(napi().create_promise(env, &task->deferred, &promise)));
  napi_deferred deferred = task->deferred;
  auto queued = queue_list_files(env, resource, std::move(task));
  if (!queued.ok()) {
    release_unreturned_promise(env, deferred);
    return std::move(queued).error();
  }
  return promise;
}

napi_value list_project_files(napi_env env, napi_callback_info info) noexcept {
  return support::run_guarded([&] { return finish_call(env, run_list_project_files(env, info)); });
}

// ---- export rows ------------------------------------------------------------------------

Result<napi_value> create_diff_snapshots(napi_env env) {
  return binding::create_export_function(env, "diffSnapshots", diff_snapshots, "diff_snapshots");
}

Result<napi_value> create_list_project_files(napi_env env) {
  return binding::create_export_function(env, "listProjectFiles", list_project_files,
                                         "list_project_files");
}

// Rows are registered while the library loads, in the order of the exports object's keys.
[[maybe_unused]] const bool exports_registered =
    (binding::register_export("diffSnapshots", create_diff_snapshots),
     binding::register_export("listProjectFiles", create_list_project_files), true);

}  // namespace
}  // namespace quillbar

extern "C" {

// The Node-API version the module is built for.
NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1(void) {
  return NAPI_VERSION;
}

// The module entry, called once per JavaScript environment that loads the module.
NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  quillbar::binding::bind_at_module_entry();
  quillbar::binding::register_exports(env, exports);
  quillbar::binding::add_fault_exports(env, exports);
  return exports;
}

}  // extern "C"
