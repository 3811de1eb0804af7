#pragma once
// I/O status values as the programs print them ("IO status is ...").
namespace common::fio {
enum Status : int { Ok = 0, End = -1, AfterEnd = 5001, BadFormat = 5006, BadValue = 5010 };
}
