Attribute VB_Name = "modMain"
Option Explicit

Public Sub Main()
 objBrackwell.LogEvent 16, "Suite", "SuiteServer", "Start", "Started", "Main", "Up", "Low", 1, "NoFlag"
    Debug.Print "Server started"
End Sub

Public Sub Shutdown()
    End
End Sub
