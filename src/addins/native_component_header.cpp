// The header a native component shows the host: three tables in one array of entries (Procs),
// each entry a small routine that finds the component four words after the table's word and
// calls the component's operation with the remaining arguments unchanged. Entries never let an
// exception reach the host: a failure answers the entry's empty value.
#include <exception>
#include <type_traits>

#include "addins/native_component.h"

namespace feliks::addins {
namespace {

TCustomNativeComponent& ComponentOf(void* self) {
  return *static_cast<TCustomNativeComponent*>(static_cast<void**>(self)[4]);
}

template <auto Member>
struct Thunk;

template <class R, class... A, R (TCustomNativeComponent::*Member)(A...)>
struct Thunk<Member> {
  static R FELIKS_NATIVE_CALL Call(void* self, A... args) {
    try {
      return (ComponentOf(self).*Member)(args...);
    } catch (const std::exception&) {
      if constexpr (!std::is_void_v<R>) return R{};
    }
  }
};

template <auto Member>
NativeProc ProcOf() {
  return reinterpret_cast<NativeProc>(&Thunk<Member>::Call);
}

void FELIKS_NATIVE_CALL EmptyProc(void*) {}

using C = TCustomNativeComponent;

}  // namespace

void FillObjectHeader(TObjectHeader& header, TCustomNativeComponent* component) {
  const NativeProc empty = reinterpret_cast<NativeProc>(&EmptyProc);
  const NativeProc procs[25] = {
      empty,  // table 1: destructor's place
      ProcOf<&C::Init>(),
      ProcOf<&C::setMemManager>(),
      ProcOf<&C::GetInfo>(),
      ProcOf<&C::Done>(),
      empty,  // table 2: destructor's place
      ProcOf<&C::RegisterExtensionAs>(),
      ProcOf<&C::GetNProps>(),
      ProcOf<&C::FindProp>(),
      ProcOf<&C::GetPropName>(),
      ProcOf<&C::GetPropValue>(),
      ProcOf<&C::SetPropValue>(),
      ProcOf<&C::IsPropReadable>(),
      ProcOf<&C::IsPropWritable>(),
      ProcOf<&C::GetNMethods>(),
      ProcOf<&C::FindMethod>(),
      ProcOf<&C::GetMethodName>(),
      ProcOf<&C::GetNParams>(),
      ProcOf<&C::GetParamDefValue>(),
      ProcOf<&C::HasRetVal>(),
      ProcOf<&C::CallAsProc>(),
      ProcOf<&C::CallAsFunc>(),
      empty,  // table 3: destructor's place
      ProcOf<&C::SetLocale>(),
      empty,
  };
  for (int i = 0; i < 25; ++i) header.Procs[i] = procs[i];
  header.Object1 = &header.Procs[0];
  header.Object2 = &header.Procs[5];
  header.Object3 = &header.Procs[22];
  header.Object4 = nullptr;
  header.Self1 = header.Self2 = header.Self3 = component;
  header.Self4 = nullptr;
  header.Self = component;
}

void* TCustomNativeComponent::HandToHost(std::unique_ptr<TCustomNativeComponent> component) {
  if (!component) return nullptr;
  return component.release()->GetNativeComponentObjectHeader();
}

void TCustomNativeComponent::DestroyFromHost(void** object) {
  if (object == nullptr || *object == nullptr) return;
  auto* header = static_cast<TObjectHeader*>(*object);
  // Takes back the ownership HandToHost gave away.
  std::unique_ptr<TCustomNativeComponent> owned(static_cast<TCustomNativeComponent*>(header->Self));
  *object = nullptr;
}

}  // namespace feliks::addins
