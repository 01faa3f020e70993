#include "objects/uObject.h"

#include "base/uMath.h"

namespace qm {

// The worker thread arrives with the object behaviour; until then objects never step.
class TObjectThread {};

TAnimObject::TAnimObject() = default;
TAnimObject::~TAnimObject() = default;

void TAnimObject::ResetObject() {}
void TAnimObject::StopObject() { FRunning = false; }
void TAnimObject::GetIniText(std::string& Text) { Text = FIni.GetText(); }
void TAnimObject::LoadCommonSettings(const std::string& Text) { FIni.SetText(Text); }

void TAnimObject::StartObject() {
  StopObject();
  ResetObject();
  FRunning = true;
}

void TAnimObject::StepObject() {}
void TAnimObject::WorkerTick() {
  std::lock_guard<std::mutex> lock(FLock);
  StepObject();
}

namespace {
std::atomic<bool> GWorkersEnabled{true};
}
void SetObjectWorkersEnabled(bool Enabled) { GWorkersEnabled = Enabled; }
bool ObjectWorkersEnabled() { return GWorkersEnabled; }
void TAnimObject::MoveWalkers() {}

int32_t TAnimObject::GetDrawLeft() const { return Round32(FScaleX * (FX - FPicWidth / 2.0)); }
int32_t TAnimObject::GetDrawTop() const { return Round32(FScaleY * (FY - FPicHeight / 2.0)); }

void TAnimObjects::LoadFromIni(const std::string& Text) { Clear(); }

void TAnimObjects::Add(std::unique_ptr<TAnimObject> Obj) {
  Obj->FIndex = Count();
  FItems.push_back(std::move(Obj));
}

void TAnimObjects::Clear() { FItems.clear(); }

}  // namespace qm
