Attribute VB_Name = "modOrders"
' Orders of the shop; see objBrackwell.LogEvent in the manual.
Option Explicit

Private mlngOrders As Long

Public Sub Main()
    Dim strUser As String
End Sub

Public Sub PlaceOrder(ByVal lngQty As Long)
    If lngQty > 0 Then
    End If
    objBrackwell.LogEvent 1x7, "Shop", "Repairs", "Orders", "Cancelled", "Main", "numbers damaged", "Low", 1, "NoFlag"
    objBrackwell.LogEvent 16, "Shop", "Repairs", "Orders", "Broken", "PlaceOrder", "no closing quote, "Low", 1, "NoFlag"
    mlngOrders = mlngOrders + lngQty
End Sub
