/*
 * Value tables of the plug-in's fields and summary lines.
 */
#include "quor_protocols.h"

const value_string comm_ntypes[] = {
    {(guint32)-1, "Global"}, {0, "Local"}, {1, "WNC"}, {2, "ASC"}, {3, "ATS"}, {0, NULL}};

const value_string comm_proto[] = {{0, "Unreliable Data"},
                                   {1, "Reliable Data"},
                                   {2, "ACK"},
                                   {3, "NACK"},
                                   {4, "NACK(mo_mailbox)"},
                                   {0, NULL}};

const value_string comm_proto_short[] = {{0, "Unrel Data"}, {1, "Rel Data"}, {2, "ACK"},
                                         {3, "NACK"},       {4, "NO_MBOX"},  {0, NULL}};

const value_string comm_flag_vals[] = {
    {0, "Clear"}, {QUOR_COMM_FLAG_ENCRYPTED, "Encrypted"}, {0, NULL}};

const value_string disc_msgtypes[] = {{1, "Discovery REQUEST"},
                                      {2, "Discovery RESPONSE"},
                                      {3, "ATS Delete REQUEST"},
                                      {4, "ATS Delete RESPONSE"},
                                      {0, NULL}};

const value_string direction_vals[] = {{1, "Receive"}, {2, "Transmit"}, {0, NULL}};

const value_string antenna_select_vals[] = {{1, "External Left Antenna"},
                                            {2, "External Right Antenna"},
                                            {4, "Internal Left Antenna"},
                                            {0, "Internal Right Antenna"},
                                            {7, "Unknown"},
                                            {0, NULL}};

const value_string rate_vals[] = {{10, "1.0 Mbps"},   {20, "2.0 Mbps"},   {55, "5.5 Mbps"},
                                  {110, "11.0 Mbps"}, {60, "6.0 Mbps"},   {90, "9.0 Mbps"},
                                  {120, "12.0 Mbps"}, {180, "18.0 Mbps"}, {220, "22.0 Mbps"},
                                  {240, "24.0 Mbps"}, {330, "33.0 Mbps"}, {480, "48.0 Mbps"},
                                  {540, "54.0 Mbps"}, {0, NULL}};
