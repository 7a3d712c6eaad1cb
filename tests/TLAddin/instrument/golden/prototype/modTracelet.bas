Attribute VB_Name = "modTracelet"
Public objBrackwell As New BWDataLog.LogData
