# Writes the rows of builtin.csv as the constant rows of the built-in Scofield table, in the
# file's order: cmake -DINPUT=builtin.csv -DOUTPUT=BuiltinRows.cpp -P GenerateBuiltinRows.cmake
# A blank number becomes kBlank; any other blank cell, a malformed value, a row out of order or a
# count other than 832 stops the build.
cmake_minimum_required(VERSION 3.25)

set(header "Index,Line,AtomicNo,Energy,Sigma,Lbe,Ube,Symbol,Element,IsPrincipal,Source")
set(row_count 832)
set(number_pattern "^-?[0-9]+(\\.[0-9]+)?$")

function(fail message)
    message(FATAL_ERROR "${INPUT}: ${message}")
endfunction()

file(READ "${INPUT}" content)
# The lines become a CMake list: characters with a meaning of their own in lists cannot be in
# the data.
foreach(reserved ";" "[" "]" "\\" "\r")
    string(FIND "${content}" "${reserved}" at)
    if(NOT at EQUAL -1)
        fail("unexpected character '${reserved}'")
    endif()
endforeach()
string(REGEX REPLACE "\n$" "" content "${content}")
string(REPLACE "\n" ";" lines "${content}")
list(POP_FRONT lines first)
if(NOT first STREQUAL header)
    fail("the header is not '${header}'")
endif()
list(LENGTH lines count)
if(NOT count EQUAL row_count)
    fail("${count} rows, ${row_count} expected")
endif()

# A number cell as a C++ literal.
function(number_literal cell row out)
    if(cell STREQUAL "")
        set(${out} "kBlank" PARENT_SCOPE)
    elseif(cell MATCHES "${number_pattern}")
        set(${out} "${cell}" PARENT_SCOPE)
    else()
        fail("row ${row}: '${cell}' is not a number")
    endif()
endfunction()

set(body "")
set(expected_index 0)
foreach(line IN LISTS lines)
    string(REPLACE "," ";" cells "${line}")
    list(LENGTH cells cell_count)
    if(cell_count LESS 11)
        fail("row ${expected_index}: ${cell_count} cells")
    endif()
    list(GET cells 0 index)
    list(GET cells 1 name)
    list(GET cells 2 atomic_no)
    list(GET cells 7 symbol)
    list(GET cells 8 element)
    list(GET cells 9 principal)
    if(NOT index STREQUAL "${expected_index}")
        fail("row ${expected_index} has the index '${index}'")
    endif()
    if(NOT name MATCHES "^[A-Z][a-z]? ([1-6][spdf][1357]?|a)$")
        fail("row ${index}: '${name}' is no line name")
    endif()
    if(NOT atomic_no MATCHES "^[0-9]+$")
        fail("row ${index}: '${atomic_no}' is no atomic number")
    endif()
    if(NOT symbol MATCHES "^[A-Z][a-z]?$" OR NOT element MATCHES "^[A-Z][a-z]+$")
        fail("row ${index}: '${symbol}' '${element}' is no element")
    endif()
    if(NOT principal MATCHES "^(true|false)$")
        fail("row ${index}: '${principal}' is no principal-line flag")
    endif()
    set(numbers "")
    foreach(column 3 4 5 6)
        list(GET cells ${column} cell)
        number_literal("${cell}" ${index} literal)
        string(APPEND numbers "${literal}, ")
    endforeach()
    string(APPEND body
           "    {\"${name}\", ${atomic_no}, ${numbers}\"${symbol}\", \"${element}\", ${principal}},\n")
    math(EXPR expected_index "${expected_index} + 1")
endforeach()

file(WRITE "${OUTPUT}.partial"
"// Written by Scofield/data/GenerateBuiltinRows.cmake from Scofield/data/builtin.csv.
#include \"Scofield/DefaultScEntries.h\"

#include <iterator>

namespace scofield {

namespace {

const BuiltinRow rows[] = {
${body}};

static_assert(std::size(rows) == BuiltinRowCount);

} // namespace

std::span<const BuiltinRow, BuiltinRowCount> BuiltinRows() {
    return std::span<const BuiltinRow, BuiltinRowCount>(rows);
}

} // namespace scofield
")
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
