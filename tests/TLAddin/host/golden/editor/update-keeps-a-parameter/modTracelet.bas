Attribute VB_Name = "modTracelet"
Option Explicit
Public objBrackwell As New BWDataLog.LogData
