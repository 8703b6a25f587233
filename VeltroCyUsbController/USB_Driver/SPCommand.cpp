#include "VeltroCyUsbController/USB_Driver/SPCommand.h"

#include "VeltroCyUsbController/USB_Driver/UsbErrorCoder.h"
#include "common/DebugTrace.h"

namespace veltro {

uint8_t TSPSimpleCommand::Execute() {
    m_packet.SetTag(TakeNextTag());
    const DeviceHandle device = m_handle.Get();
    if (!device) {
        common::debugTrace("TSPSimpleCommand::Execute bad handle for path '%s'",
                           DevicePath().c_str());
        return UsbCannotOpen;
    }
    auto& manager = AdapterHandleManagerImplementation::Instance();
    manager.SettlePipes(device);
    SPPacket sent = m_packet;
    const usb::TransferResult written =
        device->bulkTransfer(usb::CommandPipe, sent.bytes, DriverTransferTimeout);
    if (!written || written.transferred != PacketSize) {
        common::debugTrace("TSPSimpleCommand::Execute -- Error sending command packet (0x%x): %s",
                           unsigned(written.error.value()), written.error.message().c_str());
        manager.PipesUnsettled();
        return UsbCommandWriteError;
    }
    const usb::TransferResult read =
        device->bulkTransfer(usb::ResponsePipe, m_response.bytes, DriverTransferTimeout);
    if (!read || read.transferred != PacketSize) {
        common::debugTrace("TSPSimpleCommand::Execute -- Error reading response packet (0x%x): %s",
                           unsigned(read.error.value()), read.error.message().c_str());
        manager.PipesUnsettled();
        return UsbResponseReadError;
    }
    if (m_response.Tag() != m_packet.Tag()) {
        manager.PipesUnsettled(); // the answer of an earlier exchange: ours may follow
        return UsbTagMismatch;
    }
    return UsbOk;
}

TSupplyCommand::TSupplyCommand(uint32_t settle, uint32_t dwell) {
    m_packet.SetCode(SupplyTimingCommand);
    m_packet.put16(8, uint16_t(settle));
    m_packet.put16(10, uint16_t(dwell));
    for (std::size_t i = 0; i < 22; ++i)
        m_packet.bytes[12 + i] = uint8_t(i);
}

TLoopbackCommand::TLoopbackCommand(bool flag) {
    m_packet.SetCode(LoopbackCommand);
    m_packet.put16(8, flag ? 0x00E1 : 0x00E4);
    for (std::size_t i = 0; i < 24; ++i)
        m_packet.bytes[10 + i] = uint8_t(i);
}

} // namespace veltro
