"""Dravenos device simulator for Korvel's tests."""

from .device import Device, DeviceError, Request, Service, ECHO_PATH
from .faults import FAULTS, Faults
from .message import Message, DecodeError, flatten, unflatten
from .objects import Action, Holder, KeyedTable, Query, Setup, Table
from .server import Config, Simulator

__all__ = ["Config", "Simulator", "Device", "DeviceError", "Request", "Service",
           "ECHO_PATH", "FAULTS", "Faults", "Message", "DecodeError", "flatten", "unflatten",
           "Table", "KeyedTable", "Holder", "Action", "Query", "Setup"]
