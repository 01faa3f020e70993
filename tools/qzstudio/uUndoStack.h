// Undo and redo of the editor's steps. A step is either a change of the mask (kept as the
// before and after pixels of the changed rectangle, run-length packed, so that even large fills
// cost little) or a change of the scene's settings (kept as a before and after copy made by the
// caller). At least MinSteps steps are kept; older steps go once the limits are reached.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"

namespace qzstudio {

class TUndoStack {
 public:
  static constexpr size_t MinSteps = 50;
  // Steps kept at most, and bytes of packed pixels kept at most (beyond MinSteps steps).
  // MaxSteps below MinSteps counts as MinSteps.
  explicit TUndoStack(size_t MaxSteps = 200, size_t MaxBytes = size_t(256) << 20);
  ~TUndoStack();  // out of line: TStep is complete only in the unit
  TUndoStack(const TUndoStack&) = delete;
  TUndoStack& operator=(const TUndoStack&) = delete;

  // A mask edit in two calls: BeginMaskEdit before the first pixel changes (a copy of the mask
  // is taken), EndMaskEdit after the last, with the union of the rectangles the painting
  // returned. An edit that changed no pixel records nothing, nor does one whose mask changed
  // size meanwhile; EndMaskEdit without a BeginMaskEdit does nothing, a second BeginMaskEdit
  // starts over. Label names the step in menus ("Brush", "Fill", ...). A new step clears the
  // redo list.
  void BeginMaskEdit(const qm::TBitmap32& Mask);
  void EndMaskEdit(const qm::TBitmap32& Mask, const qm::TRect& Changed, const std::string& Label);
  bool MaskEditOpen() const { return FOpen; }

  // A settings step: Apply(true) redoes it, Apply(false) undoes it. The caller has already
  // made the change when it records the step. An empty Apply records nothing.
  void PushSettings(const std::string& Label, std::function<void(bool Redo)> Apply);

  bool CanUndo() const { return !FDone.empty(); }
  bool CanRedo() const { return !FUndone.empty(); }
  std::string UndoLabel() const;  // empty when nothing to undo
  std::string RedoLabel() const;
  // Puts the mask (or the settings) back as they were before the last step / after the last
  // undone step. Returns the rectangle of the mask changed (empty for a settings step, and
  // when there is nothing to undo or redo). Mask must have the size it had when recorded;
  // otherwise that one step is dropped (the other steps stay) and nothing changes.
  qm::TRect Undo(qm::TBitmap32& Mask);
  qm::TRect Redo(qm::TBitmap32& Mask);
  void Clear();

  size_t Count() const { return FDone.size(); }
  size_t RedoCount() const { return FUndone.size(); }
  size_t Bytes() const { return FBytes; }

 private:
  struct TStep;
  void Push(std::unique_ptr<TStep> Step);
  void Trim();
  size_t FMaxSteps, FMaxBytes;
  std::vector<std::unique_ptr<TStep>> FDone, FUndone;
  size_t FBytes = 0;
  qm::TBitmap32 FBefore;
  bool FOpen = false;
};

}  // namespace qzstudio
