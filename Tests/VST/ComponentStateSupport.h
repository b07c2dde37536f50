#pragma once
// A VST3 component's state as a host keeps it: saved into and loaded from bytes in memory.
#include <gtest/gtest.h>

#include <string>

#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/common/memorystream.h"

namespace qen::test {

/// The component's saved state.
inline std::string stateOf(Steinberg::Vst::IComponent* component) {
  Steinberg::IPtr<Steinberg::MemoryStream> stream = Steinberg::owned(new Steinberg::MemoryStream);
  EXPECT_EQ(component->getState(stream), Steinberg::kResultOk);
  return std::string(stream->getData(), std::size_t(stream->getSize()));
}

/// Gives the component bytes as its state; its answer.
inline Steinberg::tresult setStateOf(Steinberg::Vst::IComponent* component, const std::string& bytes) {
  Steinberg::IPtr<Steinberg::MemoryStream> stream = Steinberg::owned(new Steinberg::MemoryStream);
  stream->write(const_cast<char*>(bytes.data()), Steinberg::int32(bytes.size()), nullptr);
  stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
  return component->setState(stream);
}

}  // namespace qen::test
