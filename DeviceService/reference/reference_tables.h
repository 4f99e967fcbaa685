// The tables of the client reference that the code holds, read from a dispatcher as the service
// builds it: the commands a request may name, the settings of the four property tables, and the
// notification texts the service sends. The reference cannot list what the code does not have.
#pragma once

#include "DeviceService/reference/reference_document.h"

class Paravon;

namespace paravon::reference {

// "Command" (a link to the command's section) and "What it does", in name order.
Table CommandTable(const Paravon& dispatcher);

// "Setting", "Type", "Default", "Persisted", "Read-only", "Value" and "What it changes", in name
// order without regard to case. The default is the value before start-up loads the persisted ones
// (a setting missing from the configuration file keeps it); a setting whose value the reader side
// computes at every read has none.
Table SettingTable(const Paravon& dispatcher);

// "Notification", "Text" (an example, made by the code that makes the real ones) and "What it
// means", in the order a scan sends them.
Table NotificationTable();

// "Type", "Name" and "What it holds": the result types the reference picks, named by the result-type
// catalogue.
Table ResultTypeTable();

// "Code", "Name" and "What the service does": the recognition library's notification codes the
// reference picks, named by the notification name table.
Table OpticalNotificationCodeTable();

// "Light", "Name" and "What it is": the lights the reference picks, named as the result files name
// them.
Table LightTable();

}  // namespace paravon::reference
