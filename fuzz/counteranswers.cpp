#include "fuzz/fuzzinputs.h"
#include "localctp/halvard/locdravoctpobject.h"
#include "localctp/halvard/locdravospiobject.h"
#include "localctp/localunit/loctradercallbackbase.h"
#include "localctp/ronghang/locronghangctpobject.h"
#include "localctp/ronghang/locronghangspiobject.h"
#include "sim/counterlib/counterapi.h"

namespace {

// An owner that takes every result and keeps nothing.
class IdleOwner final : public LOCTraderCallbackBase
{
};

struct HalvardLibrary : LOCZovarVariant
{
    static constexpr const char *name = "halvard";
};
struct RongHangLibrary : LOCRongHangVariant
{
    static constexpr const char *name = "ronghang";
};

// One answer stream into a library of the variant whose callbacks go to the adapter's callback
// object: the library's answer decoder and dispatch, then the adapter's answer side.
template <class Library, class Adapter, class Spi>
void deliver(const uint8_t *data, size_t size)
{
    IdleOwner owner;
    Adapter adapter(&owner);
    Spi spi(&adapter);
    auto *api = new counterlib::CounterApi<Library>("");
    api->RegisterSpi(&spi);
    counterwire::Decoder decoder;
    decoder.append(reinterpret_cast<const char *>(data), size);
    counterwire::Message message;
    while (decoder.next(message) == counterwire::Decoder::Decoded)
        api->receive(message);
    api->Release();
}

} // namespace

int fuzzCounterAnswers(const uint8_t *data, size_t size)
{
    // The first byte picks the record layout: even the newer (Halvard), odd the older (ronghang).
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        deliver<HalvardLibrary, LOCZovarCTPObject, LOCZovarSpiObject>(data + 1, size - 1);
    else
        deliver<RongHangLibrary, LOCRongHangCTPObject, LOCRongHangSpiObject>(data + 1, size - 1);
    return 0;
}
